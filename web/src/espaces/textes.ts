import type { Textes } from "../i18n";

export const TEXTES_ESPACES = {
  creation: { fr: "Dossier de l'espace impossible à créer : ", en: "Couldn't create the space folder: " },
  sauvegarde: { fr: "Sauvegarde impossible : ", en: "Couldn't save: " },
  controle: {
    fr: "Contrôle du rangement en échec : les données sont restées à leur place.",
    en: "The arranging check failed: the data stayed where it was.",
  },
  interrompu: {
    fr: "Rangement interrompu : une copie de vos données est dans ",
    en: "Arranging stopped: a copy of your data is in ",
  },
} satisfies Textes;
