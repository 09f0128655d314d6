// From real audio to transcript segments. Two recorded voices (espeak-ng) are played into the private
// PulseAudio: the other party's into the speakers, the salesperson's into the microphone. The host
// captures both (audio_demarrer through kestrava-cli, packets written as they come), the client
// streams each packet to the speech-to-text stand-in while the capture runs, and the stand-in
// "hears" the speech in the audio it receives. The transcript must hold each sentence on its side,
// in the order spoken.
import { spawn, spawnSync, type ChildProcess } from "node:child_process";
import { existsSync, mkdtempSync, openSync, readSync, rmSync, statSync, closeSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { connexionMotDePasse } from "../../src/backend/auth";
import { ClientBackend } from "../../src/backend/client";
import { CoffreMemoire } from "../../src/backend/session";
import { ouvrirTranscriptionAppel, type PaquetAudio } from "../../src/transcription";
import { MesureParole } from "../../src/transcription/parole";
import { TranscriptLive } from "../../src/transcription/transcript";
import { demarrerServices, type Services } from "../../../tests/standins/index.ts";
import { fabriqueNode } from "../transcription/banc";

const PROSPECT = "Bonjour, nous cherchons une solution pour notre facturation.";
const VOUS = "Très bien, je vous propose une démonstration la semaine prochaine.";

const cli = process.env.KV_CLI ?? "";
// Only inside the private sound server (tests/e2e/transcription-audio.sh).
const pret = !!process.env.KV_PULSE_HP;

const dormir = (ms: number) => new Promise((ok) => setTimeout(ok, ms));

/** Reads the length-prefixed messages appended to the capture file since the last call. */
class LecteurPaquets {
  private position = 0;
  constructor(private readonly chemin: string) {}
  lire(): ArrayBuffer[] {
    if (!existsSync(this.chemin)) return [];
    const taille = statSync(this.chemin).size;
    if (taille <= this.position) return [];
    const fd = openSync(this.chemin, "r");
    const b = Buffer.alloc(taille - this.position);
    readSync(fd, b, 0, b.length, this.position);
    closeSync(fd);
    const messages: ArrayBuffer[] = [];
    let i = 0;
    while (i + 4 <= b.length) {
      const n = b.readUInt32LE(i);
      if (i + 4 + n > b.length) break;
      messages.push(b.buffer.slice(b.byteOffset + i + 4, b.byteOffset + i + 4 + n) as ArrayBuffer);
      i += 4 + n;
    }
    this.position += i;
    return messages;
  }
}

/** The packet format of the audio channel: source, loudness byte, PCM; 255 marks an error. */
function paquetDe(m: ArrayBuffer): PaquetAudio | null {
  if (m.byteLength < 2) return null;
  const o = new Uint8Array(m);
  if (o[0] === 255) throw new Error(`capture : ${new TextDecoder().decode(o.subarray(2))}`);
  return { canal: o[0], niveau: o[1] / 255, pcm: m.slice(2) };
}

describe.skipIf(!pret)("live transcription from real audio", () => {
  let dossier = "";
  let services: Services;
  let capture: ChildProcess | null = null;

  beforeAll(async () => {
    expect(existsSync(cli), `kestrava-cli introuvable : ${cli}`).toBe(true);
    expect(spawnSync("espeak-ng", ["--version"]).status, "espeak-ng manque").toBe(0);
    dossier = mkdtempSync(join(tmpdir(), "kv-transcription-"));
    for (const [nom, texte, voix] of [
      ["prospect.wav", PROSPECT, "fr+f3"],
      ["vous.wav", VOUS, "fr+m3"],
    ])
      expect(spawnSync("espeak-ng", ["-v", voix, "-s", "160", "-w", join(dossier, nom), texte]).status).toBe(0);
    services = await demarrerServices({
      transcription: { paroles: { vous: [VOUS], prospect: [PROSPECT] }, silenceFinMs: 800 },
    });
  });

  afterAll(async () => {
    capture?.kill("SIGKILL");
    await services?.arreter();
    if (dossier) rmSync(dossier, { recursive: true, force: true });
  });

  it("puts each voice on its side of the transcript", async () => {
    const client = new ClientBackend({
      config: () => ({ url: services.backend.url, cleAnonyme: services.backend.cleAnonyme }),
      coffre: new CoffreMemoire(),
    });
    services.backend.creerUtilisateur({ email: "lea@exemple.fr", motDePasse: "motdepasse-solide" });
    await connexionMotDePasse(client, "lea@exemple.fr", "motdepasse-solide");

    const transcript = new TranscriptLive({ actif: () => true });
    const mesure = new MesureParole({ sources: 2, enCours: () => true });
    const etats: string[] = [];
    const appel = await ouvrirTranscriptionAppel({
      client,
      appelId: "ap_bout_en_bout",
      sources: 2,
      langue: "fr",
      transcript,
      mesure,
      enPause: () => false,
      surEtat: (e) => etats.push(e),
      fabriqueSocket: fabriqueNode,
    });
    mesure.demarrer();

    // The host's capture, written packet by packet to a file that is read while it grows.
    const fichier = join(dossier, "paquets.bin");
    const env = { ...process.env };
    for (const v of ["XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"]) env[v] = join(dossier, v.toLowerCase());
    capture = spawn(cli, ["commande", "audio_demarrer", '{"canaux":2}', "--sortie", fichier, "--duree-ms", "15000"], {
      env,
      stdio: ["ignore", "ignore", "inherit"],
    });
    const finCapture = new Promise<number | null>((ok) => capture!.on("exit", (code) => ok(code)));
    const lecteur = new LecteurPaquets(fichier);
    let paquets = 0;
    let termine = false;
    const pompe = (async () => {
      while (!termine) {
        for (const m of lecteur.lire()) {
          const p = paquetDe(m);
          if (!p) continue;
          appel.paquet(p);
          paquets++;
        }
        await dormir(20);
      }
      for (const m of lecteur.lire()) {
        const p = paquetDe(m);
        if (p) appel.paquet(p);
      }
    })();

    // The other party first, then the salesperson, with a pause between them.
    while (paquets < 10) await dormir(20);
    const jouer = (nom: string, peripherique: string) =>
      new Promise<void>((ok, ko) => {
        const p = spawn("paplay", ["-d", peripherique, join(dossier, nom)], { stdio: "ignore" });
        p.on("exit", (code) => (code === 0 ? ok() : ko(new Error(`paplay ${nom} : ${code}`))));
      });
    await dormir(500);
    await jouer("prospect.wav", process.env.KV_PULSE_HP!);
    await dormir(1500);
    await jouer("vous.wav", process.env.KV_PULSE_MICRO_SINK!);

    expect(await finCapture).toBe(0);
    termine = true;
    await pompe;
    await appel.finir();
    const fin = transcript.terminer();
    const temps = mesure.terminer();

    const st = services.transcription;
    const parDiarisation = (d: boolean) => st.connexions.find((c) => c.config?.enable_speaker_diarization === d)!;
    // Each connection heard exactly one voice, the computer audio first.
    expect(parDiarisation(false).parole).toHaveLength(1);
    expect(parDiarisation(true).parole).toHaveLength(1);
    expect(parDiarisation(true).parole[0].finMs).toBeLessThan(parDiarisation(false).parole[0].debutMs);
    expect(fin.map((s) => [s.locuteur, s.texte])).toEqual([
      ["prospect", PROSPECT],
      ["vous", VOUS],
    ]);
    expect(fin[1].debutMs).toBeGreaterThan(fin[0].finMs);
    expect(fin[0].interlocuteur).toBe(1);
    expect(etats).toEqual(["ferme"]);
    expect(temps!.vousSec).toBeGreaterThan(1);
    expect(temps!.autresSec).toBeGreaterThan(1);
  });
});
