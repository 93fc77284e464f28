// The in-page half of the webview persist benchmark: bundled and injected by db-webview.bench.ts, it
// drives the app's own database code through the automation hook and times everything inside the page.
import { type Floor, countChunkPuts, finished, floorRun } from "./db-history";
import { grow, hook } from "./support/page-hook";

const chunks = countChunkPuts();

export interface Measured {
  save: number;
  floor: Floor;
  chunkPuts: number;
  imageBytes: number;
}

const bench = {
  grow,
  /** One saveSession through the app's code, then one floor run on the same connection. */
  async measure(at: number, answers: number): Promise<Measured> {
    const h = hook();
    const db = await h.getDatabase();
    chunks.reset();
    const t0 = performance.now();
    await h.saveSession(finished(at, answers));
    const save = performance.now() - t0;
    const puts = chunks.read();
    const floor = await floorRun(db, at, answers);
    const imageBytes = db.db.export().length;
    db.db.run("PRAGMA foreign_keys = ON");
    return { save, floor, chunkPuts: puts, imageBytes };
  },
};

export type PageBench = typeof bench;

(window as unknown as { __quorivoBench: PageBench }).__quorivoBench = bench;
