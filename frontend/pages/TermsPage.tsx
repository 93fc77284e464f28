// The terms of service; the last section names the support address from the build settings.
import { SUPPORT_CONTACT } from "@/config/build-settings";

export function TermsPage() {
  const { email } = SUPPORT_CONTACT;
  return (
    <div>
      <h1 className="text-2xl font-bold tracking-tight">Terms of Service</h1>
      <div className="prose mt-4 max-w-none">
        <section>
          <h2>1. Acknowledgment and Parties</h2>
          <p>
            These terms form an agreement concluded solely between you and the service provider (Quorivo VESKA). Apple Inc.
            and Google LLC are not parties to this agreement and bear no responsibility for the application or its content.
          </p>
        </section>
        <section>
          <h2>2. Scope of License</h2>
          <p>
            The service provider grants you a limited, non-exclusive, non-transferable, revocable license to use the
            application on any compatible device that you own or control.
          </p>
        </section>
        <section>
          <h2>3. User Architecture</h2>
          <p>
            The application works with provisioned accounts for educational abacus practice. Students sign in with the
            credentials provisioned for them, and administrative users manage the application's content and notifications.
          </p>
        </section>
        <section>
          <h2>4. Account Security</h2>
          <p>
            You are responsible for keeping your credentials confidential and for all actions taken under your account.
          </p>
        </section>
        <section>
          <h2>5. Intellectual Property</h2>
          <p>
            The service provider keeps all rights to the application, including its software architecture, code, visual
            interfaces and practice methodologies.
          </p>
        </section>
        <section>
          <h2>6. Acceptable Use</h2>
          <p>
            You may not interfere with the operation of the application, transmit unauthorised content or circumvent its
            security protocols.
          </p>
        </section>
        <section>
          <h2>7. No Warranty</h2>
          <p>The application is provided "As-Is", without warranty of any kind, express or implied.</p>
        </section>
        <section>
          <h2>8. Limitation of Liability</h2>
          <p>
            To the extent permitted by law, the service provider is not liable for any incidental, special, indirect or
            consequential damages arising from the use of the application.
          </p>
        </section>
        <section>
          <h2>9. Contact</h2>
          <p>For questions, contact {email}.</p>
        </section>
      </div>
    </div>
  );
}
