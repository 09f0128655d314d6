import { afterEach, describe, expect, it } from "vitest";
import { langue, suivreLangueDesAutresFenetres } from "./index";

describe("language of the other windows", () => {
  afterEach(() => {
    langue.value = "fr";
    delete window.__KV_LANGUE;
  });

  it.each([
    ["follows the main window's choice", "kv-langue", "en", undefined, "en"],
    ["ignores other keys", "autre", "en", undefined, "fr"],
    ["ignores an unknown language", "kv-langue", "de", undefined, "fr"],
    ["follows a switch made after a forced launch language", "kv-langue", "en", "fr", "en"],
  ] as const)("%s", (_, key, newValue, force, attendu) => {
    if (force) window.__KV_LANGUE = force;
    const arreter = suivreLangueDesAutresFenetres();
    window.dispatchEvent(new StorageEvent("storage", { key, newValue }));
    arreter();
    expect(langue.value).toBe(attendu);
  });
});
