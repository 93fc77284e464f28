// The support contact from the build settings, as mail and dial links.
import { Mail, Phone } from "lucide-react";
import { dialHref, SUPPORT_CONTACT } from "@/config/build-settings";
import { Card, CardContent, CardHeader, CardTitle } from "@/ui";

export function ContactPage() {
  const { email, phone } = SUPPORT_CONTACT;
  return (
    <div className="space-y-6">
      <div>
        <h1 className="text-2xl font-bold tracking-tight">Contact</h1>
        <p className="text-sm text-muted-foreground">Get in touch with Quorivo VESKA</p>
      </div>

      <Card>
        <CardHeader>
          <CardTitle className="text-base">Contact Information</CardTitle>
        </CardHeader>
        <CardContent className="space-y-4">
          <a href={`mailto:${email}`} className="flex items-center gap-3 rounded-lg p-3 transition-colors hover:bg-muted/50">
            <span className="flex h-10 w-10 shrink-0 items-center justify-center rounded-xl bg-blue-slate-100">
              <Mail className="h-5 w-5 text-blue-slate-500" aria-hidden="true" />
            </span>
            <span className="flex flex-col">
              <span className="text-sm font-medium">Email</span>
              <span className="text-xs text-muted-foreground">{email}</span>
            </span>
          </a>
          <a href={dialHref(phone)} className="flex items-center gap-3 rounded-lg p-3 transition-colors hover:bg-muted/50">
            <span className="flex h-10 w-10 shrink-0 items-center justify-center rounded-xl bg-pale-sky-100">
              <Phone className="h-5 w-5 text-pale-sky-500" aria-hidden="true" />
            </span>
            <span className="flex flex-col">
              <span className="text-sm font-medium">Phone</span>
              <span className="text-xs text-muted-foreground">{phone}</span>
            </span>
          </a>
        </CardContent>
      </Card>
    </div>
  );
}
