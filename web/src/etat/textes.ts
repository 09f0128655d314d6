import type { Textes } from "../i18n";

export const TEXTES_VIE = {
  misDeCoteNom: {
    fr: "Vos données n'ont pas pu être lues : le fichier a été mis de côté sous le nom « {0} » et Kestrava est reparti de données neuves.",
    en: 'Your data couldn\'t be read: the file was set aside as "{0}" and Kestrava started again from fresh data.',
  },
  misDeCote: {
    fr: "Vos données n'ont pas pu être lues : le fichier a été mis de côté (etat-illisible-….json) et Kestrava est reparti de données neuves.",
    en: "Your data couldn't be read: the file was set aside (etat-illisible-….json) and Kestrava started again from fresh data.",
  },
  nonMisDeCote: {
    fr: "Vos données n'ont pas pu être lues ni mises de côté ({0}). Pour ne pas les écraser, rien ne sera enregistré jusqu'au prochain démarrage.",
    en: "Your data couldn't be read or set aside ({0}). So as not to overwrite it, nothing will be saved until the next start.",
  },
  demarrage: {
    fr: "Vos données n'ont pas pu être chargées : {0}",
    en: "Your data couldn't be loaded: {0}",
  },
  fermer: { fr: "Fermer", en: "Dismiss" },
} satisfies Textes;
