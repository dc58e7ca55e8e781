/** The local-storage item under which the page store keeps its saved fields. */
export const STORAGE_KEY = "quorvel-storage";
