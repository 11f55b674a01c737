// version.ts: the version the page shows, set by the build from the CMake project version, the
// same source as the shell's package version.
export const APP_VERSION: string = __APP_VERSION__;
