// The page's first script, run before the framework's modules (main.tsx).
// Nothing may run a command or change the store before the compatibility
// gate lets the page through; only the gate's own check may be made. When
// the check's answer is kept and lets the page through, the gate passes on it
// as soon as it mounts, so the saved period's kept report is read from here,
// while the rest of the page is still being fetched and started. Otherwise
// nothing starts here: the read waits for the gate's pass.
import { holdKeptAnswer } from "./lib/earlyCheck";
import { startEarlyRead } from "./lib/earlyRead";
import { markStart } from "./lib/marks";
import { savedPeriod } from "./store/savedPeriod";

export function startEarly(now: Date): void {
  markStart("script");
  if (!holdKeptAnswer()?.compatible) return;
  markStart("gate-passed");
  const { year, month } = savedPeriod(now);
  startEarlyRead(year, month);
}

startEarly(new Date());
