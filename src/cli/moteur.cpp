#include <iostream>

int kv_cli_moteur(int, char**) {
    std::cerr << "moteur: indisponible dans cette version\n";
    return 1;
}
