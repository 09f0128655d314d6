#include "lib/permissions.hpp"

#include <algorithm>
#include <array>

namespace kv {

namespace {
constexpr std::array<std::string_view, 73> kCommandes = {
    "app_relancer", "arriere_plan_discret", "arriere_plan_menu", "arriere_plan_quitter",
    "audio_arreter", "audio_demarrer", "audio_essai_micro", "audio_peripheriques",
    "capture_ecran", "claude_desktop_installe", "claude_desktop_installer", "claude_desktop_lire",
    "claude_desktop_mettre_de_cote", "claude_desktop_node", "claude_desktop_ouvert",
    "claude_desktop_relancer", "claude_desktop_retirer", "claude_desktop_sauvegarder",
    "demarrage_lire", "demarrage_regler", "differe_fermer", "differe_lire", "differe_ouvrir",
    "differe_pause", "differe_supprimer", "differe_taille", "differe_vider",
    "dossier_donnees_ouvrir", "enregistrement_arreter", "enregistrement_demarrer",
    "enregistrement_disponible", "enregistrement_espace", "enregistrement_extrait",
    "enregistrement_infos", "enregistrement_lister", "enregistrement_menage",
    "enregistrement_montrer", "enregistrement_ouvrir", "enregistrement_pause",
    "enregistrement_rattacher", "enregistrement_supprimer", "enregistrement_supprimer_tous",
    "enregistrement_verifier", "espace_activer", "espaces_fs", "fichier_ecrire", "fichier_lire",
    "fichier_mettre_de_cote", "lancement_options", "langue_definir", "notifications_afficher",
    "notifications_masquer", "notifications_ouvrir", "page_lire", "parametres_windows_ouvrir",
    "partage_ecran", "piece_ouvrir", "reglages_micro_ouvrir", "secret_ecrire", "secret_effacer",
    "secret_lire", "souffleur_clavier", "souffleur_discret", "souffleur_fermer",
    "souffleur_ouvrir", "telechargement_enregistrer", "texte_enregistrer_sous", "visio_signaux",
    // The Engine: one command carrying an operation name and its arguments.
    "moteur",
    // Test builds only: echoes, byte results and the like for the end-to-end tests.
    "test_echo", "test_octets", "test_panique", "test_capture_ecran",
};

bool dans(std::string_view c, std::initializer_list<std::string_view> l) {
    return std::find(l.begin(), l.end(), c) != l.end();
}
}  // namespace

std::span<const std::string_view> toutes_les_commandes() { return kCommandes; }

bool commande_permise(std::string_view fenetre, std::string_view commande) {
    if (std::find(kCommandes.begin(), kCommandes.end(), commande) == kCommandes.end()) return false;
    if (fenetre == kPrincipale)
        return !dans(commande, {"notifications_afficher", "notifications_masquer", "souffleur_clavier"});
    if (fenetre == kNotifications)
        return dans(commande, {"langue_definir", "notifications_afficher", "notifications_masquer"});
    if (fenetre == kSouffleur) return dans(commande, {"langue_definir", "souffleur_clavier"});
    return false;
}

bool service_permis(std::string_view fenetre, Service s) {
    const bool principale = fenetre == kPrincipale;
    const bool souffleur = fenetre == kSouffleur;
    const bool notifications = fenetre == kNotifications;
    switch (s) {
        case Service::evenements:
        case Service::fenetre_requetes: return principale || souffleur || notifications;
        case Service::fenetre_placement: return principale || souffleur;
        default: return principale;
    }
}

}  // namespace kv
