// @vitest-environment jsdom
import { act, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { describe, expect, it } from "vitest";
import { SAME_SPOT_PX, useDeleteGuard } from "./use-delete-guard";

// A list whose rows move up when one is deleted; each delete waits until the test settles it.
function List({ settle }: { settle: { next: (ok: boolean) => void } }) {
  const [rows, setRows] = useState(["a", "b", "c", "d"]);
  const guard = useDeleteGuard();
  const remove = (row: string) =>
    new Promise<boolean>((resolve) => {
      settle.next = (ok) => {
        if (ok) setRows((all) => all.filter((r) => r !== row));
        resolve(ok);
      };
    });
  return (
    <ul>
      {rows.map((row) => (
        <li key={row}>
          <button aria-label={`Delete ${row}`} disabled={guard.running} onClick={(event) => guard.press(event, () => remove(row))} />
        </li>
      ))}
    </ul>
  );
}

function setup() {
  const settle = { next: (ok: boolean) => void ok };
  render(<List settle={settle} />);
  const rows = () => screen.queryAllByRole("button").map((b) => b.getAttribute("aria-label"));
  const finish = (ok = true) => act(async () => settle.next(ok));
  return { rows, finish };
}

const at = { clientX: 200, clientY: 120 };
// The first row's button, pressed by the pointer at one spot (a click count of 1) or from the keyboard (0).
const pressFirst = (where: { clientX: number; clientY: number } = at, detail = 1) =>
  fireEvent.click(screen.getAllByRole("button")[0]!, { detail, ...where });
const movePointer = (clientX: number, clientY: number) =>
  act(() => {
    window.dispatchEvent(new MouseEvent("pointermove", { clientX, clientY }));
  });

describe("useDeleteGuard", () => {
  it("takes no press while a delete runs", async () => {
    const { rows, finish } = setup();
    pressFirst();
    expect(screen.getAllByRole("button").every((b) => (b as HTMLButtonElement).disabled)).toBe(true);
    pressFirst({ clientX: 10, clientY: 10 }, 0);
    await finish();
    expect(rows()).toEqual(["Delete b", "Delete c", "Delete d"]);
    expect(screen.getAllByRole("button").some((b) => (b as HTMLButtonElement).disabled)).toBe(false);
  });

  it("ignores a second press on the row that moved under a still pointer, until the pointer moves", async () => {
    const { rows, finish } = setup();
    pressFirst();
    await finish();
    // The second click of a double-click, and a small drift within the double-click distance.
    pressFirst();
    pressFirst({ clientX: at.clientX + SAME_SPOT_PX - 1, clientY: at.clientY });
    movePointer(at.clientX + 2, at.clientY + 2);
    pressFirst();
    expect(rows()).toEqual(["Delete b", "Delete c", "Delete d"]);

    movePointer(at.clientX + 40, at.clientY);
    movePointer(at.clientX, at.clientY);
    pressFirst();
    await finish();
    expect(rows()).toEqual(["Delete c", "Delete d"]);
  });

  it("ignores the second click of a double-click even when the pointer has moved since the first", async () => {
    const { rows, finish } = setup();
    pressFirst();
    await finish();
    movePointer(at.clientX + 50, at.clientY);
    pressFirst({ clientX: at.clientX + 50, clientY: at.clientY }, 2);
    expect(rows()).toEqual(["Delete b", "Delete c", "Delete d"]);
    pressFirst({ clientX: at.clientX + 50, clientY: at.clientY }, 1);
    await finish();
    expect(rows()).toEqual(["Delete c", "Delete d"]);
  });

  it("lets a press elsewhere, a press from the keyboard and a retry after a failure through", async () => {
    const { rows, finish } = setup();
    pressFirst();
    await finish();
    pressFirst({ clientX: at.clientX, clientY: at.clientY + 40 });
    await finish();
    expect(rows()).toEqual(["Delete c", "Delete d"]);

    pressFirst({ clientX: 0, clientY: 0 }, 0);
    await finish();
    expect(rows()).toEqual(["Delete d"]);

    pressFirst();
    await finish(false);
    pressFirst();
    await finish();
    expect(rows()).toEqual([]);
  });

  it("a scroll of the wheel releases the spot", async () => {
    const { rows, finish } = setup();
    pressFirst();
    await finish();
    act(() => {
      window.dispatchEvent(new WheelEvent("wheel", { deltaY: 40 }));
    });
    pressFirst();
    await finish();
    expect(rows()).toEqual(["Delete c", "Delete d"]);
  });
});
