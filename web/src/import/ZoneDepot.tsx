// A drop zone for documents: drag and drop (files or folders) or a file chooser reached from the
// keyboard, progress while reading, the refusal's message, and the list with its remove buttons.
import { useRef, useState } from "preact/hooks";
import { langue } from "../i18n";
import { importer, libelleFormat, retirer, type Avancement, type Depot, type DocumentImporte } from "./documents";
import { remplir } from "./textes";
import "./zone_depot.css";

const CHOIX = ".pdf,.docx,.pptx,.rtf,.txt,.md,.markdown,.doc,.ppt";

export function ZoneDepot(p: {
  documents: DocumentImporte[];
  surChangement: (documents: DocumentImporte[]) => void;
  /** Disables the zone, for example while the documents' text is being used. */
  inactif?: boolean;
}) {
  const [survol, setSurvol] = useState(false);
  const [avancement, setAvancement] = useState<Avancement | null>(null);
  const [message, setMessage] = useState<string | null>(null);
  const choix = useRef<HTMLInputElement>(null);
  const occupe = avancement !== null || !!p.inactif;

  async function traiter(depots: Promise<Depot[]>) {
    const liste = await depots;
    if (!liste.length) return;
    setMessage(null);
    setAvancement({ fichier: 0, fichiers: 0, nom: "" });
    try {
      const r = await importer(liste, p.documents, setAvancement);
      p.surChangement(r.documents);
      setMessage(r.message);
    } finally {
      setAvancement(null);
    }
  }

  const nombre = new Intl.NumberFormat(langue.value === "fr" ? "fr-FR" : "en-GB");
  const fait = avancement
    ? avancement.fichier - 1 + (avancement.page && avancement.pages ? avancement.page / avancement.pages : 0)
    : 0;

  return (
    <div class="kv-import">
      <div
        class={"kv-import-zone" + (survol ? " survol" : "") + (occupe ? " occupe" : "")}
        onDragEnter={(e) => {
          e.preventDefault();
          if (!occupe) setSurvol(true);
        }}
        onDragOver={(e) => {
          e.preventDefault();
          if (e.dataTransfer) e.dataTransfer.dropEffect = occupe ? "none" : "copy";
        }}
        onDragLeave={(e) => {
          if (!(e.currentTarget as Node).contains(e.relatedTarget as Node | null)) setSurvol(false);
        }}
        onDrop={(e) => {
          e.preventDefault();
          setSurvol(false);
          if (!occupe && e.dataTransfer) void traiter(depotsDuGlisser(e.dataTransfer));
        }}
      >
        <p class="kv-import-titre">{remplir("deposer")}</p>
        <p class="kv-discret">{remplir("aide")}</p>
        <button type="button" class="kv-bouton" disabled={occupe} onClick={() => choix.current?.click()}>
          {remplir("choisir")}
        </button>
        <input
          ref={choix}
          type="file"
          multiple
          accept={CHOIX}
          hidden
          tabIndex={-1}
          onChange={(e) => {
            const champ = e.currentTarget;
            const fichiers = [...(champ.files ?? [])];
            champ.value = "";
            void traiter(Promise.resolve(fichiers));
          }}
        />
      </div>
      {avancement && avancement.fichiers > 0 && (
        <div class="kv-import-avancement" role="status" aria-live="polite">
          <span>
            {avancement.page && avancement.pages
              ? remplir(
                  "lecturePage",
                  avancement.nom,
                  avancement.fichier,
                  avancement.fichiers,
                  avancement.page,
                  avancement.pages,
                )
              : remplir("lecture", avancement.nom, avancement.fichier, avancement.fichiers)}
          </span>
          <progress max={avancement.fichiers} value={fait} />
        </div>
      )}
      {message && (
        <p class="kv-message erreur" role="alert">
          {message}
        </p>
      )}
      {p.documents.length > 0 && (
        <ul class="kv-import-liste" aria-label={remplir("documents")}>
          {p.documents.map((d) => (
            <li key={d.id}>
              <span class="kv-import-nom">{d.nom}</span>
              <span class="kv-badge">{libelleFormat(d.format)}</span>
              {d.erreur ? (
                <span class="kv-import-erreur">{d.erreur}</span>
              ) : (
                <span class="kv-discret">{remplir("caracteres", nombre.format(d.texte.length))}</span>
              )}
              <button
                type="button"
                class="kv-bouton"
                disabled={occupe}
                aria-label={remplir("retirerDocument", d.nom)}
                onClick={() => p.surChangement(retirer(p.documents, d.id))}
              >
                {remplir("retirer")}
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

/** The dropped files and folders. The items are taken during the drop event itself: the browser
 *  empties them once it returns. */
function depotsDuGlisser(dt: DataTransfer): Promise<Depot[]> {
  const entrees = [...(dt.items ?? [])]
    .filter((i) => i.kind === "file")
    .map((i) => ({ entree: i.webkitGetAsEntry?.() ?? null, fichier: i.getAsFile() }));
  if (!entrees.length) return Promise.resolve([...(dt.files ?? [])]);
  return Promise.all(
    entrees.map(async ({ entree, fichier }): Promise<Depot | null> => {
      if (entree?.isDirectory) {
        return { dossier: entree.name, fichiers: await fichiersDuDossier(entree as FileSystemDirectoryEntry) };
      }
      return fichier;
    }),
  ).then((d) => d.filter((x): x is Depot => x !== null));
}

async function fichiersDuDossier(dossier: FileSystemDirectoryEntry): Promise<File[]> {
  const lecteur = dossier.createReader();
  const entrees: FileSystemEntry[] = [];
  // The reader gives its entries in batches until an empty one.
  for (;;) {
    const lot = await new Promise<FileSystemEntry[]>((ok, ko) => lecteur.readEntries(ok, ko)).catch(() => []);
    if (!lot.length) break;
    entrees.push(...lot);
  }
  const fichiers = await Promise.all(
    entrees
      .filter((e): e is FileSystemFileEntry => e.isFile)
      .map((e) => new Promise<File | null>((ok) => e.file(ok, () => ok(null)))),
  );
  return fichiers.filter((f): f is File => f !== null);
}
