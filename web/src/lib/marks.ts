// Named moments of the page's start on its own clock (performance marks),
// which the benchmark reads afterwards to tell where a cold start's time
// goes. A mark costs next to nothing and changes nothing the user sees.
// "gate-passed" is the moment the check's answer lets the page through: for
// a kept answer, when the first script finds it, before the gate renders.

export type StartMark = "script" | "gate-passed" | "read-start" | "read-answered" | "report-parsed" | "report-shown";

/** Marks `name` once: later calls keep the first moment. */
export function markStart(name: StartMark): void {
  try {
    const full = `quorvel:${name}`;
    if (performance.getEntriesByName(full).length === 0) performance.mark(full);
  } catch {
    // no timeline: nothing to mark
  }
}
