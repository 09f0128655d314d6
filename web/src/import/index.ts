// Document text import: PDF, Word, PowerPoint, RTF and text files become plain text in the page.
export {
  DOCUMENTS_MAX,
  estAccepte,
  extraire,
  importer,
  libelleFormat,
  retirer,
  texteJoint,
  utilisable,
  type Avancement,
  type Depot,
  type DocumentImporte,
  type Dossier,
  type ResultatImport,
} from "./documents";
export { ZoneDepot } from "./ZoneDepot";
