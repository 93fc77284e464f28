// The sign-in card: username and password, then the e-mail code step, with the help dialog beside it.
import { useState, type KeyboardEvent } from "react";
import { Button, Card, CardContent, CardDescription, CardHeader, CardTitle, Input } from "@/ui";
import { EmailCodeCard } from "./EmailCodeCard";
import { SignInHelpDialog } from "./SignInHelpDialog";
import { AUTH_BUTTON_CLASS, ErrorLine } from "./signInParts";
import { useSignInFlow } from "./useSignInFlow";

export function SignInCard() {
  const flow = useSignInFlow();
  const [helpOpen, setHelpOpen] = useState(false);

  if (flow.pendingVerification) {
    return (
      <EmailCodeCard
        identifier={flow.identifier}
        verificationCode={flow.verificationCode}
        onVerificationCodeChange={flow.setVerificationCode}
        loading={flow.loading}
        errorMessage={flow.errorMessage}
        onVerify={() => void flow.handleVerifyCode()}
        onResend={() => void flow.handleResendCode()}
        onBack={flow.resetVerification}
      />
    );
  }

  const busy = flow.loading || flow.fetchStatus === "fetching";
  const submitOnEnter = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter" && !busy) void flow.handleSignIn();
  };

  return (
    <>
      <Card className="w-full max-w-sm shadow-lg">
        <CardHeader>
          <CardTitle className="text-xl">Sign in</CardTitle>
          <CardDescription>Enter your username and password</CardDescription>
        </CardHeader>
        <CardContent className="flex flex-col gap-4">
          <div className="flex flex-col gap-2">
            <label htmlFor="identifier" className="text-sm font-medium">
              Username
            </label>
            <Input
              id="identifier"
              value={flow.identifier}
              onChange={(event) => flow.setIdentifier(event.target.value)}
              onKeyDown={submitOnEnter}
              placeholder="username"
              autoCapitalize="none"
              autoCorrect="off"
              autoComplete="off"
              spellCheck={false}
            />
          </div>
          <div className="flex flex-col gap-2">
            <label htmlFor="password" className="text-sm font-medium">
              Password
            </label>
            <Input
              id="password"
              type="password"
              value={flow.password}
              onChange={(event) => flow.setPassword(event.target.value)}
              onKeyDown={submitOnEnter}
              placeholder="password"
              autoCapitalize="none"
              autoComplete="current-password"
            />
          </div>
          <ErrorLine message={flow.errorMessage} />
          <Button type="button" className={AUTH_BUTTON_CLASS} disabled={busy} onClick={() => void flow.handleSignIn()}>
            {busy ? "Signing in..." : "Sign in"}
          </Button>
          <button
            type="button"
            onClick={() => setHelpOpen(true)}
            className="w-full text-sm font-medium text-blue-slate-600 hover:text-blue-slate-800 dark:text-blue-slate-400 dark:hover:text-blue-slate-300"
          >
            Need help?
          </button>
        </CardContent>
      </Card>
      <SignInHelpDialog open={helpOpen} onOpenChange={setHelpOpen} />
    </>
  );
}
