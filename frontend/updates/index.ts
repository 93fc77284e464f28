// The updates page and the administration page.
export { UpdatesPage } from "./UpdatesPage";
export { AdminPage } from "./AdminPage";
