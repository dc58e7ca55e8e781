// The page store as the views' tests drive it.

import type { ReportDocument } from "../src/lib/report";
import { useAppStore } from "../src/store/appStore";

/** Shows `report` as the current report. */
export const show = (report: ReportDocument | null) => useAppStore.setState({ currentReport: report });

/** Puts the store back to its initial state. */
export const resetStore = () => useAppStore.setState(useAppStore.getInitialState());
