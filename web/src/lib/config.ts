/** The page's version. */
export const APP_VERSION = "4.3.1";

/** Built-in report-server base URL (a build-time setting). */
export const REPORT_SERVER_URL: string = __REPORT_SERVER_URL__;
