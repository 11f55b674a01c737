export * from "./format";
export * from "./levels";
