// Start-up and the life of the process: configuration, the shell, the start-up hook, exit, and the
// crash and start-up failure report.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cadre/gtk/coquille.hpp"
#include "cadre/gtk/systeme.hpp"

namespace kv {

struct Configuration {
    cadre::ConfigCoquille coquille;
    cadre::ConfigFenetre principale;
    bool automatisation = false;
};

std::unique_ptr<Configuration> construire_configuration(bool automatisation);

class Application {
  public:
    static Application& instance(std::unique_ptr<Configuration> config = nullptr);
    static Application* existante();
    static void detruire();

    // Creates the main window (hidden) and runs the start-up hook.
    cadre::Fait construire(bool demarrage, const std::vector<std::string>& liens);
    cadre::Coquille& coquille() { return *coquille_; }
    const cadre::Registre& registre() const { return registre_; }
    // A later copy of the program handed over its arguments: deliver its links, come forward.
    void recevoir_transmission(const std::vector<std::string>& args);
    bool demarrage() const { return demarrage_; }

  private:
    explicit Application(std::unique_ptr<Configuration> config);
    std::unique_ptr<Configuration> config_;
    cadre::Registre registre_;
    std::unique_ptr<cadre::Coquille> coquille_;
    std::shared_ptr<cadre::Raccourcis> raccourcis_;
    bool demarrage_ = false;
};

// Ends the event loop; the process exits with `code` after the exit hook ran.
void quitter(int code);
int code_sortie();

// Path of the start-up error file, in the private per-user temporary folder.
std::string chemin_rapport();
// Replaces the start-up error file with `texte`; failures are ignored.
void ecrire_rapport(const std::string& texte);
// Uncaught exceptions, std::terminate and fatal signals write "\npanique : " + description.
void installer_crochet_panique();

}  // namespace kv
