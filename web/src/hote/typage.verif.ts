// Type-level checks of the typed command map, compiled by `tsc --noEmit -p web/tsconfig.json` (run
// by the web build): every line under @ts-expect-error must fail to compile, or tsc fails. Never
// called.
import { Canal, invoke, invokeBrut } from "./index";

export function verifierTypage(): void {
  void (invoke("fichier_lire", { nom: "etat.json" }) satisfies Promise<string | null>);
  void (invoke("audio_demarrer", { canaux: 2, sortie: new Canal() }, "audio") satisfies Promise<null>);
  void (invoke("demarrage_lire") satisfies Promise<boolean>);
  void (invoke("espaces_fs", { op: "lire", racineNom: "donnees", chemin: "a" }) satisfies Promise<unknown>);
  void (invokeBrut("piece_ouvrir", new Uint8Array()) satisfies Promise<boolean>);

  // @ts-expect-error a misspelt command name
  void invoke("fichier_lir", { nom: "etat.json" });
  // @ts-expect-error a wrongly typed argument
  void invoke("fichier_lire", { nom: 3 });
  // @ts-expect-error a missing argument
  void invoke("fichier_ecrire", { nom: "etat.json" });
  // @ts-expect-error arguments are required when the command has some
  void invoke("secret_lire");
  // @ts-expect-error an argument the command does not take
  void invoke("audio_arreter", { canaux: 2 });
  // @ts-expect-error the result's type comes from the declaration
  void (invoke("fichier_lire", { nom: "etat.json" }) satisfies Promise<number>);
  // @ts-expect-error commands of test builds are not in the map
  void invoke("test_echo", { valeur: 1 });
  // @ts-expect-error a raw command is called with invokeBrut only
  void invoke("piece_ouvrir");
}
