// The privacy policy; the last two sections name the support address from the build settings.
import { SUPPORT_CONTACT } from "@/config/build-settings";

export function PrivacyPage() {
  const { email } = SUPPORT_CONTACT;
  return (
    <div>
      <h1 className="text-2xl font-bold tracking-tight">Privacy Policy</h1>
      <div className="prose mt-4 max-w-none">
        <section>
          <h2>Application Purpose</h2>
          <p>
            Quorivo VESKA is an educational tool for VESKA students practising abacus methodologies. Access requires
            provisioned accounts.
          </p>
        </section>
        <section>
          <h2>Information Collection</h2>
          <ul>
            <li>
              <strong>Authentication Credentials:</strong> Your sign-in is processed through Clerk for session management.
            </li>
            <li>
              <strong>Device Tokens:</strong> Device tokens are used solely for push notifications on mobile.
            </li>
            <li>
              <strong>Practice Data:</strong> Your practice sessions and settings are stored locally on your device.
            </li>
            <li>
              <strong>Technical Network Data:</strong> IP addresses are used ephemerally for connectivity only.
            </li>
          </ul>
        </section>
        <section>
          <h2>Third-Party Services</h2>
          <p>
            Authentication is provided via Clerk and database infrastructure via Prisma. We use no behavioural advertising
            and do not monetise your data.
          </p>
        </section>
        <section>
          <h2>Children's Privacy</h2>
          <p>
            Accounts are provisioned by authorised personnel. No public self-registration. Parents control notification
            permissions.
          </p>
        </section>
        <section>
          <h2>Your Rights</h2>
          <p>
            You may ask for access to, correction of or deletion of your personal information by contacting {email}.
          </p>
        </section>
        <section>
          <h2>Contact</h2>
          <p>For privacy inquiries, email {email}.</p>
        </section>
      </div>
    </div>
  );
}
