// The start's compatibility check when its answer is kept (the common start,
// within 24 hours of the last check): the page's first script looks it up,
// with no request, and holds it for the gate, which passes on that very
// answer instead of looking again. The kept month's read may then start at
// once, before the framework's modules have run, since the gate cannot decide
// otherwise than the answer it is handed. Without a kept answer nothing is
// held: the gate asks the server itself.

import { keptCompatibility, type CompatibilityResult } from "./compatibility";

let held: CompatibilityResult | null = null;

/** Looks up the kept answer and holds it for the gate; null when there is none. */
export function holdKeptAnswer(): CompatibilityResult | null {
  held = keptCompatibility();
  return held;
}

/** The held answer, once; null when there is none. */
export function takeHeldAnswer(): CompatibilityResult | null {
  const answer = held;
  held = null;
  return answer;
}
