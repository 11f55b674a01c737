/// <reference types="vite/client" />

/** The application's version, set by the build from the CMake project version. */
declare const __APP_VERSION__: string;
