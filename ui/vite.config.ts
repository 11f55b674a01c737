/// <reference types="vitest/config" />
// The page's build: one script module, one style sheet, MapLibre's worker as its own file, and
// the public folder (logo, map glyphs and sprites) copied as it is. The shell embeds the result.
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { appVersion } from "./tools/version.mjs";

export default defineConfig({
  plugins: [react(), tailwindcss()],
  publicDir: "public",
  define: {
    __APP_VERSION__: JSON.stringify(appVersion()),
  },
  build: {
    outDir: process.env.OLVIX_UI_DIST ?? "dist",
    emptyOutDir: true,
    target: "es2022",
    assetsInlineLimit: 0,
    cssCodeSplit: false,
    modulePreload: false,
    reportCompressedSize: false,
    chunkSizeWarningLimit: 2600,
    rolldownOptions: {
      output: {
        // Everything the page runs is one chunk: the table the shell serves names each file.
        codeSplitting: false,
        entryFileNames: "assets/app-[hash].js",
        assetFileNames: "assets/[name]-[hash][extname]",
      },
    },
  },
  worker: {
    format: "es",
    rolldownOptions: {
      output: {
        codeSplitting: false,
        entryFileNames: "assets/maplibre-gl-worker-[hash].js",
      },
    },
  },
  test: {
    environment: "jsdom",
    setupFiles: ["./vitest.setup.ts"],
    include: ["src/**/*.test.{ts,tsx}", "tests/**/*.test.{ts,tsx,mjs}"],
    benchmark: { include: ["bench/**/*.bench.ts"] },
    restoreMocks: true,
    // Screens render slowly on a loaded machine; the waits inside a test allow 5 s each.
    testTimeout: 20000,
  },
});
