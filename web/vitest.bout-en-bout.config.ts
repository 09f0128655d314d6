// End-to-end tests that need the host's command runner and a private sound server: run by
// tests/e2e/transcription-audio.sh, not by the default `vitest run`.
import { defineConfig, mergeConfig } from "vitest/config";
import base from "./vite.config";

export default mergeConfig(
  base,
  defineConfig({
    test: {
      include: ["tests/bout-en-bout/**/*.e2e.ts"],
      environment: "node",
      testTimeout: 120000,
      hookTimeout: 60000,
    },
  }),
);
