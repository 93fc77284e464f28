// The information and settings screens.
export { SettingsPage, SettingSelect } from "./SettingsPage";
export { StructurePage } from "./StructurePage";
export { ContactPage } from "./ContactPage";
export { TermsPage } from "./TermsPage";
export { PrivacyPage } from "./PrivacyPage";
