// Helpers shared by the request builders, the live assistance and the normalisers: the prompt texts
// of the data files (textes.hpp), the shortening rule of everything written into a prompt, fences
// around third-party words, transcript lines, word cuts.
#pragma once

#include <boost/json.hpp>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "moteur/services/textes.hpp"
#include "moteur/src/moteur.hpp"

namespace kv::moteur {

namespace json = boost::json;

// "{nom}" placeholders replaced by their values.
std::string remplir(std::string_view modele,
                    std::initializer_list<std::pair<std::string_view, std::string_view>> valeurs);

// Runs a computation under another language and puts the previous one back, also on failure.
class SousLangue {
  public:
    SousLangue(Moteur& m, std::string_view langue);
    ~SousLangue();
    SousLangue(const SousLangue&) = delete;
    SousLangue& operator=(const SousLangue&) = delete;

  private:
    Moteur& m_;
    std::string avant_;
};
// Builds what goes to the model: its texts, and the catalogue labels it quotes, are French in both
// interfaces (the model is told separately which language to answer in). Validation messages
// still follow the interface language.
class TextesDuModele {
  public:
    explicit TextesDuModele(Moteur& m);
    ~TextesDuModele();
    TextesDuModele(const TextesDuModele&) = delete;
    TextesDuModele& operator=(const TextesDuModele&) = delete;

  private:
    Moteur& m_;
    bool avant_;
};
// The language of a payload: its `langueInterface`, else its context's; "" when neither is set.
std::string langue_payload(const json::value& payload);

// The shortening rule of every value written into a prompt: an object stands for its texte, else
// libelle, label, nom, action or question; runs of white space become one space; trimmed; longer
// than the limit keeps limit - 1 characters and "…".
std::string court(const json::value& v, std::size_t limite);
std::string court(std::string_view s, std::size_t limite);
// The first n non-empty shortened items of a list.
std::vector<std::string> liste_courte(const json::value& v, std::size_t n, std::size_t limite);
std::string joindre(const std::vector<std::string>& v, std::string_view sep);
bool contient(const std::vector<std::string>& v, std::string_view x);

// Clean-form reads: String(v || "") trimmed and cut to n characters (no ellipsis).
std::string coupe(const json::value& v, std::size_t n);
// The text a list element stands for: itself when a string, else its texte / libelle / nom.
std::string texte_element(const json::value& v);
// At most n non-empty texts of a list, each trimmed and cut.
json::array textes(const json::value& v, std::size_t n, std::size_t limite);

// Accents removed, lower case, runs of other characters than [a-z0-9] as "_", "_" trimmed, 40
// characters: the key of a grid item or of a name.
std::string cle_item(std::string_view s);
// Lower case ascii letters and digits only (to compare questions).
std::string lettres_chiffres(std::string_view s);
// Straight and typographic quotes, « » and backquotes removed at both ends (repeatedly), trimmed.
std::string sans_guillemets(std::string_view s);
// Long and medium dashes replaced by ", " (runs of spaces folded).
std::string sans_tirets_longs(std::string_view s);
bool a_tiret_long(std::string_view s);
std::size_t nombre_mots(std::string_view s);
// f applied until the text stops changing (at most 8 times): a normaliser built on it gives the
// same text when run on its own output.
std::string stable(std::string s, std::string (*f)(std::string));
// Quotes removed at both ends, cut to n characters, trimmed, until stable.
std::string net(std::string_view s, std::size_t n);
// The first n words joined by one space (the text when it has no more).
std::string premiers_mots(std::string_view s, std::size_t n);

// Third-party words (transcripts, notes, pasted texts) go between two fence lines made only of
// straight double quotes, longer than any run of them in the text, so the text can never close its
// own fence.
std::string cloture(std::string_view texte);
std::string encadrer(std::string_view texte);
// « s », with any « or » inside made plain so the quotation cannot be closed early.
std::string citer(std::string_view s);

// "[mm:ss]" of a time from the start of the call.
std::string temps_mmss(double ms);
// One transcript line: "[mm:ss] Vous: texte" ("Prospect 2" for a numbered voice above 1).
std::string ligne_transcript(const Moteur& m, const json::value& segment);
// The segments with text, speaker "vous" or "prospect", text folded to one line.
json::array segments_propres(const json::value& transcript);

// Numbers as the clean forms hold them.
double borne(double x, double min, double max);
// Number(v) rounded and held, `defaut` when not a finite number.
double entier_borne(const json::value& v, double min, double max, double defaut);

// Catalogue lookups in the language of the texts (French while building for the model).
const json::value& entree_id(const json::value& table, std::string_view id);
std::string libelle_type(Moteur& m, std::string_view type);
const json::value& table(Moteur& m, std::string_view nom);

json::value copie(const json::value& v);  // a deep copy on the default heap
// o[k], null when missing.
const json::value& champ(const json::object& o, std::string_view k);
// A text member: String(v || "").
std::string tx(const json::value& v, std::string_view k);

}  // namespace kv::moteur
