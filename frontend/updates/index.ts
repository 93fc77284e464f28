// The updates page and the administration page.
export { UpdatesPage, UPDATES_PAGE_SIZE, type UpdatesTab } from "./UpdatesPage";
export { AdminPage, managedItems, type AdminTab, type ManagedItem } from "./AdminPage";
