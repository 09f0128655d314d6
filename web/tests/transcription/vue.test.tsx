// The live transcript on screen: speaker labels, interim lines, and a transcription that stopped.
import { render } from "preact";
import { describe, expect, it } from "vitest";
import { langue } from "../../src/i18n";
import { TranscriptLive } from "../../src/transcription/transcript";
import { TranscriptVue } from "../../src/transcription/TranscriptVue";

describe("TranscriptVue", () => {
  it("labels each side and voice, and shows the interim lines after the final ones", async () => {
    const tr = new TranscriptLive({ actif: () => true });
    tr.recevoir({ locuteur: "prospect", texte: "Bonjour.", final: true, debutMs: 1000, finMs: 2000, interlocuteur: 1 });
    tr.recevoir({
      locuteur: "prospect",
      texte: "Et moi aussi.",
      final: true,
      debutMs: 62000,
      finMs: 63000,
      interlocuteur: 2,
    });
    tr.recevoir({ locuteur: "vous", texte: "Je vous", final: false, debutMs: 64000, finMs: 64500 });
    const racine = document.createElement("div");
    render(<TranscriptVue transcript={tr} etat={{ etat: "ouvert" }} />, racine);
    const lignes = () => [...racine.querySelectorAll(".transcript-ligne")].map((e) => e.textContent);
    expect(lignes()).toEqual(["00:01 Prospect Bonjour.", "01:02 Prospect 2 Et moi aussi.", "01:04 Vous Je vous"]);
    langue.value = "en";
    try {
      render(
        <TranscriptVue
          transcript={tr}
          etat={{ etat: "coupee", message: "Transcription stopped. Check your internet connection." }}
        />,
        racine,
      );
      expect(lignes().at(-1)).toBe("01:04 You Je vous");
      expect(racine.querySelector('[role="alert"]')?.textContent).toBe(
        "Transcription stopped. Check your internet connection.",
      );
    } finally {
      langue.value = "fr";
    }
  });
});
