// Sign-in, the guard, the session loading screen and the administrator rule.
export { SignInPage } from "./SignInPage";
export { SignInCard } from "./SignInCard";
export { EmailCodeCard, type EmailCodeCardProps } from "./EmailCodeCard";
export { SignInHelpDialog, type SignInHelpDialogProps } from "./SignInHelpDialog";
export { RequireAuth } from "./RequireAuth";
export { SessionLoadingScreen } from "./SessionLoadingScreen";
export { isAdmin } from "./roles";
export { mapAuthError, isSessionExistsError, NO_ACCOUNT_MESSAGE } from "./authErrors";
export {
  useSignInFlow,
  needsSecondFactor,
  resetAndSignOut,
  type SignInFlowState,
  type SignInStep,
} from "./useSignInFlow";
