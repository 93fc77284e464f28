// The e-mail code step of signing in.
import { Mail } from "lucide-react";
import { Button, Card, CardContent, CardDescription, CardHeader, CardTitle, Input } from "@/ui";
import { AUTH_BUTTON_CLASS, ErrorLine } from "./signInParts";

export interface EmailCodeCardProps {
  identifier: string;
  verificationCode: string;
  onVerificationCodeChange: (value: string) => void;
  loading: boolean;
  errorMessage: string | null;
  onVerify: () => void;
  onResend: () => void;
  onBack: () => void;
  description?: string;
}

function codeDestination(identifier: string): string {
  return identifier.includes("@")
    ? `A verification code was sent to ${identifier}`
    : "A verification code was sent to your admin email.";
}

export function EmailCodeCard({
  identifier,
  verificationCode,
  onVerificationCodeChange,
  loading,
  errorMessage,
  onVerify,
  onResend,
  onBack,
  description,
}: EmailCodeCardProps) {
  return (
    <Card className="w-full max-w-sm shadow-lg">
      <CardHeader className="items-center text-center">
        <div className="flex size-11 items-center justify-center rounded-lg bg-blue-slate-100 dark:bg-blue-slate-900">
          <Mail className="size-5 text-blue-slate-500 dark:text-blue-slate-300" />
        </div>
        <CardTitle className="text-xl">Check your email</CardTitle>
        <CardDescription>{description ?? codeDestination(identifier)}</CardDescription>
      </CardHeader>
      <CardContent className="flex flex-col gap-4">
        <div className="flex flex-col gap-2">
          <label htmlFor="code" className="text-sm font-medium">
            Verification code
          </label>
          <Input
            id="code"
            value={verificationCode}
            onChange={(event) => onVerificationCodeChange(event.target.value)}
            onKeyDown={(event) => {
              if (event.key === "Enter" && !loading) onVerify();
            }}
            placeholder="000000"
            autoFocus
            autoComplete="off"
            className="text-center text-lg tracking-[8px]"
          />
        </div>
        <ErrorLine message={errorMessage} />
        <Button type="button" className={AUTH_BUTTON_CLASS} disabled={loading} onClick={onVerify}>
          {loading ? "Verifying..." : "Verify"}
        </Button>
        <Button type="button" variant="outline" className="w-full" disabled={loading} onClick={onResend}>
          Resend code
        </Button>
        <Button type="button" variant="ghost" className="w-full" disabled={loading} onClick={onBack}>
          Back to sign in
        </Button>
      </CardContent>
    </Card>
  );
}
