// PLACEHOLDERS for screens and wrappers that other modules will provide. Each export is replaced by
// changing its import in AppRoutes.tsx; delete an entry here once nothing imports it.
function placeholderScreen(title: string) {
  function PlaceholderScreen() {
    return (
      <section className="py-12 text-center">
        <h1 className="text-2xl font-semibold">{title}</h1>
      </section>
    );
  }
  PlaceholderScreen.displayName = `Placeholder(${title})`;
  return PlaceholderScreen;
}

export const StructurePage = placeholderScreen("Structure");
export const SettingsPage = placeholderScreen("Settings");
export const ContactPage = placeholderScreen("Contact");
export const TermsPage = placeholderScreen("Terms");
export const PrivacyPage = placeholderScreen("Privacy");
