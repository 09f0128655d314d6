import { defineConfig } from "vitest/config";

import { readFileSync } from "node:fs";

const version = JSON.parse(readFileSync(new URL("./package.json", import.meta.url), "utf8")).version;
// Deployment values (backend address and key, transcription endpoints), compiled in.
const deploiement = JSON.parse(readFileSync(new URL("../config/deploiement.json", import.meta.url), "utf8"));

export default defineConfig({
  define: { __KV_VERSION__: JSON.stringify(version), __KV_DEPLOIEMENT__: JSON.stringify(deploiement) },
  esbuild: { jsx: "automatic", jsxImportSource: "preact" },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    target: "es2022",
    // One small bundle: the host serves it from memory.
    assetsInlineLimit: 0,
    modulePreload: false,
  },
  server: { port: 1420, strictPort: true },
  test: { environment: "jsdom" },
});
