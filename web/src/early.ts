// The page's first script: it only starts reading the saved period's kept
// report, so that the read runs while the rest of the page is still being
// fetched and started (main.tsx).
import { startEarlyRead } from "./lib/earlyRead";
import { markStart } from "./lib/marks";
import { savedPeriod } from "./store/savedPeriod";

markStart("script");
const { year, month } = savedPeriod(new Date());
startEarlyRead(year, month);
