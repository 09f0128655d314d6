// The tabs of the settings other than audio.
import { signal } from "@preact/signals";
import { PanneauSynchro } from "../../synchro";
import { useEffect } from "preact/hooks";
import {
  demarrageActif,
  demarrageMessage,
  lireDemarrage,
  reglerDemarrage,
  TEXTES_DEMARRAGE,
} from "../../arriere_plan/demarrage";
import { backend } from "../../backend";
import type { ClientBackend } from "../../backend/client";
import { espace } from "../../etat";
import { langue, t, type Langue } from "../../i18n";
import { cycleMaj, echecMaj, etatMaj, raisonNonInstallable, verificationMaj, versionDisponible } from "../../maj";
import {
  arrierePlanActif,
  changerLangueInterface,
  chargerOptionsLancement,
  cheminDonnees,
  discretActif,
  erreurDonnees,
  erreurOptions,
  lireCheminDonnees,
  optionsLancement,
  ouvrirDossierDonnees,
  reglerArrierePlan,
  reglerDiscret,
} from "../../reglages";
import { BlocCompte } from "../connexion";
import { remplir, TEXTES } from "./textes";

const TX = { ...TEXTES, ...TEXTES_DEMARRAGE };

function Case(p: {
  id: string;
  coche: boolean;
  desactive?: boolean;
  changer: (v: boolean) => void;
  libelle: string;
  aide?: string;
}) {
  return (
    <div class="kv-reglages-case">
      <label>
        <input
          id={p.id}
          type="checkbox"
          checked={p.coche}
          disabled={p.desactive}
          onChange={(e) => p.changer((e.currentTarget as HTMLInputElement).checked)}
        />{" "}
        {p.libelle}
      </label>
      {p.aide && <p class="kv-discret">{p.aide}</p>}
    </div>
  );
}

export function OngletGeneral() {
  useEffect(() => void lireDemarrage(), []);
  const m = demarrageMessage.value;
  return (
    <>
      <div class="kv-carte">
        <label class="kv-champ">
          {t(TX, "langue")}
          <select
            id="langue"
            value={langue.value}
            onChange={(e) => changerLangueInterface((e.currentTarget as HTMLSelectElement).value as Langue)}
          >
            <option value="fr">{t(TX, "francais")}</option>
            <option value="en">{t(TX, "anglais")}</option>
          </select>
        </label>
        {window.__KV_LANGUE && <p class="kv-discret">{t(TX, "langueImposee")}</p>}
      </div>
      <div class="kv-carte">
        <h2>{t(TX, "session")}</h2>
        <Case
          id="arriere-plan"
          coche={arrierePlanActif()}
          changer={reglerArrierePlan}
          libelle={t(TX, "arrierePlan")}
          aide={t(TX, "arrierePlanAide")}
        />
        <Case
          id="demarrage"
          coche={!!demarrageActif.value}
          desactive={demarrageActif.value === null}
          changer={(v) => void reglerDemarrage(v)}
          libelle={t(TX, "libelle")}
        />
        {m && (
          <p id="demarrage-message" class={m.genre === "erreur" ? "kv-message erreur" : "kv-discret"} role="status">
            {m.genre === "erreur" ? remplir(t(TX, "refus"), m.texte) : t(TX, m.texte as "active" | "desactive")}
          </p>
        )}
      </div>
    </>
  );
}

export function OngletFenetres() {
  return (
    <div class="kv-carte">
      <h2>{t(TX, "fenetres")}</h2>
      <Case
        id="discret"
        coche={discretActif()}
        changer={(v) => void reglerDiscret(v)}
        libelle={t(TX, "discret")}
        aide={t(TX, "discretAide")}
      />
      <p id="avis-capture" class="kv-reglages-avis" role="note">
        {t(TX, "discretLinux")}
      </p>
    </div>
  );
}

function LigneEspace() {
  const e = espace.value;
  const texte =
    e.mode === "demo"
      ? t(TX, "espaceDemo")
      : e.mode === "compte"
        ? remplir(t(TX, "espaceCompte"), e.libelle ?? e.compteId ?? "")
        : t(TX, "espaceLocal");
  return (
    <p>
      {t(TX, "espace")} : <strong id="espace-actif">{texte}</strong>
    </p>
  );
}

export function OngletCompte(p: { client?: ClientBackend } = {}) {
  const client = p.client ?? backend();
  const session = client.session.value;
  return (
    <div class="kv-carte">
      <h2>{t(TX, "compte")}</h2>
      {!client.configure() ? (
        <p id="compte-etat">{t(TX, "horsLigne")}</p>
      ) : session ? (
        <>
          <BlocCompte client={client} />
          <p class="kv-discret">{t(TX, "coffre")}</p>
          <PanneauSynchro />
        </>
      ) : (
        <p id="compte-etat">{t(TX, "nonConnecte")}</p>
      )}
      <LigneEspace />
    </div>
  );
}

const erreurOuverture = signal<string | null>(null);

export function OngletDonnees() {
  useEffect(() => {
    erreurOuverture.value = null;
    void lireCheminDonnees();
  }, []);
  return (
    <div class="kv-carte">
      <h2>{t(TX, "donnees")}</h2>
      <p class="kv-discret">{t(TX, "donneesAide")}</p>
      {erreurDonnees.value ? (
        <p class="kv-message erreur" role="alert">
          {erreurDonnees.value}
        </p>
      ) : (
        <p>
          <code id="dossier-donnees" class="kv-reglages-chemin">
            {cheminDonnees.value ?? t(TX, "chargement")}
          </code>
        </p>
      )}
      <button
        id="ouvrir-dossier"
        type="button"
        class="kv-bouton"
        onClick={async () => (erreurOuverture.value = await ouvrirDossierDonnees())}
      >
        {t(TX, "ouvrirDossier")}
      </button>
      {erreurOuverture.value && (
        <p class="kv-message erreur" role="alert">
          {erreurOuverture.value}
        </p>
      )}
      <LigneEspace />
    </div>
  );
}

function EtatMiseAJour() {
  const v = versionDisponible.value ?? "";
  if (verificationMaj.value && etatMaj.value !== "disponible")
    return (
      <p id="maj-etat" role="status">
        <span class="kv-reglages-rouage" aria-hidden="true" /> {t(TX, "majEnCours")}
      </p>
    );
  const texte = echecMaj.value
    ? remplir(t(TX, "majEchec"), echecMaj.value)
    : etatMaj.value === "inconnu"
      ? t(TX, "majInconnu")
      : etatMaj.value === "a-jour"
        ? t(TX, "majA-jour")
        : etatMaj.value === "disponible"
          ? remplir(t(TX, "majDisponible"), v)
          : etatMaj.value === "pret"
            ? remplir(t(TX, "majPret"), v)
            : remplir(t(TX, "majNon-installable"), v, raisonNonInstallable.value ?? "");
  return (
    <p id="maj-etat" role="status" class={echecMaj.value ? "kv-message erreur" : ""}>
      {etatMaj.value === "disponible" && <span class="kv-reglages-rouage" aria-hidden="true" />} {texte}
    </p>
  );
}

const majRetenue = signal(false);

export function OngletAPropos() {
  useEffect(() => void chargerOptionsLancement(), []);
  const o = optionsLancement.value;
  return (
    <>
      <div class="kv-carte">
        <p>
          Kestrava — {t(TX, "version")} <span id="version-reglages">{__KV_VERSION__}</span>
        </p>
        <h2>{t(TX, "maj")}</h2>
        <EtatMiseAJour />
        {majRetenue.value && <p class="kv-discret">{t(TX, "majAppel")}</p>}
        <button
          id="maj-verifier"
          type="button"
          class="kv-bouton"
          disabled={verificationMaj.value}
          onClick={() => {
            majRetenue.value = cycleMaj.retenuParAppel;
            void cycleMaj.verifier();
          }}
        >
          {t(TX, "majVerifier")}
        </button>
      </div>
      <div class="kv-carte">
        <h2>{t(TX, "options")}</h2>
        {o ? (
          <dl id="options">
            <dt>{t(TX, "demo")}</dt>
            <dd id="demo">{t(TX, o.demo ? "oui" : "non")}</dd>
            <dt>{t(TX, "oubli")}</dt>
            <dd id="oubli">{o.oubliSecondes ? o.oubliSecondes.join(", ") : t(TX, "aucun")}</dd>
          </dl>
        ) : erreurOptions.value ? (
          <p class="kv-message erreur">{erreurOptions.value}</p>
        ) : (
          <p class="kv-discret">{t(TX, "chargement")}</p>
        )}
      </div>
    </>
  );
}
