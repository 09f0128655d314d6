// Content-Security-Policy texts, built one directive at a time.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cadre {

class PolitiqueSecurite {
  public:
    // Appends sources to a directive, created after the others on first use.
    PolitiqueSecurite& ajouter(std::string_view directive);
    PolitiqueSecurite& ajouter(std::string_view directive,
                               std::initializer_list<std::string_view> sources);
    PolitiqueSecurite& ajouter(std::string_view directive, const std::vector<std::string>& sources);

    // "directive source source; directive source". A directive without sources reads 'none'.
    std::string texte() const;

  private:
    std::vector<std::pair<std::string, std::vector<std::string>>> directives_;
    std::vector<std::string>& directive(std::string_view nom);
};

}  // namespace cadre
