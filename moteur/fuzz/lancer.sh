#!/usr/bin/env bash
# Builds the Engine's fuzz targets with clang and runs each for a bounded time.
# Usage: bash moteur/fuzz/lancer.sh [seconds per target, default 20]
set -euo pipefail
racine=$(cd "$(dirname "$0")/../.." && pwd)
duree=${1:-20}
dossier="$racine/build-fuzz"
CC=clang CXX=clang++ cmake -S "$racine" -B "$dossier" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKV_FUZZ=ON -DKV_TESTS=OFF -DKV_BENCH=OFF >/dev/null
ninja -C "$dossier" -j2 fuzz_charger_etat fuzz_normaliseurs fuzz_analyse fuzz_minisign fuzz_adresses
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
# Seeds: the demonstration states and a few small documents.
"$dossier/moteur/fuzz/fuzz_charger_etat" -runs=0 >/dev/null 2>&1 || true
for f in "$racine"/moteur/donnees/demo.*.json; do cp "$f" "$corpus/"; done
printf '{"reglages":{"souffleur":null},"contacts":[{"id":"ct_1","nom":"\\u00e9"}]}' > "$corpus/petit.json"
printf '[1e400,-0,"\\ud800",{"a":1,"a":2}]' > "$corpus/nombres.json"
ASAN_OPTIONS=detect_leaks=0 "$dossier/moteur/fuzz/fuzz_charger_etat" "$corpus" -max_total_time="$duree" -max_len=65536 \
  -timeout=10 -rss_limit_mb=2048 -print_final_stats=1

# Model answers: a few plausible and broken answers as seeds.
corpus2=$(mktemp -d)
trap 'rm -rf "$corpus" "$corpus2"' EXIT
printf '{"tempsFaits":["douleur","x"],"rappel":"« Budget pas encore abordé. »","questionsPosees":["Q2",1],"levier":{"levier":"argent","preuve":"« cher »"},"conseil":{"moment":"x","texte":"Signal — proposez"},"prochaineQuestion":{"texte":"Et vous ?","proposeePosee":true}}' > "$corpus2/suivi.json"
printf '{"questionsCles":[{"question":"Quel budget ?","itemId":"budget","motsCles":"budget"}],"qualification":[{"itemId":"decideur","question":"Qui ?"}],"briefEtapes":[{"etapeId":"douleur","questions":["a","b","c"]}]}' > "$corpus2/brief.json"
printf '[{"item":"budget","valeur":"  \u00ab 20 k\u20ac \u00bb "},{"nom":"\u00c9ch\u00e9ance","valeur":"mars"}]' > "$corpus2/qualif.json"
printf 'C\u2019est trop cher, mon DG signe le 15 octobre' > "$corpus2/texte.txt"
ASAN_OPTIONS=detect_leaks=0 "$dossier/moteur/fuzz/fuzz_normaliseurs" "$corpus2" -max_total_time="$duree" -max_len=8192 \
  -timeout=10 -rss_limit_mb=2048 -print_final_stats=1

# Analysis answers: a full answer and broken ones as seeds.
corpus4=$(mktemp -d)
trap 'rm -rf "$corpus" "$corpus2" "$corpus4"' EXIT
printf '{"score":95,"sentiment":-0.125,"dimensions":{"decouverte":{"score":70,"commentaire":" c "}},"methode":{"etapes":[{"id":"douleur","statut":"partiel","criteresRemplis":[2],"questionsPosees":[1]},{"nom":"Ouverture","score":90}]},"objections":[{"libelle":"Trop cher","tMs":31000,"etapeId":"x"}],"questionsQuiMarchent":[{"question":"\u00ab Q ? \u00bb","tMs":-1}],"qualification":[{"item":"budget","valeur":"20 k"}],"prochainesEtapes":[{"action":"D\u00e9mo","echeance":"jeudi 10 h"}],"crm":{"typesCouverts":["demo","demo"],"probabilite":"55.5"},"issue":{"proposee":"gagne"},"profilAcheteur":{"levier":"argent","second":"argent"},"prospection":{"issue":"x","prenom":"Marc","telephone":"06 11 22 33 44"},"syntheseManager":{"aCoacher":[{"point":"p"}]},"relances":{"etapes":[{"message":"m"}]},"scoreDetail":{"competences":60},"autre":1}' > "$corpus4/analyse.json"
printf '{"methode":{"etapes":[null,1,{"nom":" "}]},"objections":"x","moments":[{"tMs":"9"},{"texte":"a","tMs":1e400}]}' > "$corpus4/casse.json"
ASAN_OPTIONS=detect_leaks=0 "$dossier/moteur/fuzz/fuzz_analyse" "$corpus4" -max_total_time="$duree" -max_len=16384 \
  -timeout=10 -rss_limit_mb=2048 -print_final_stats=1

# Update signatures: a valid key, signature and file made with Node's own Ed25519 and BLAKE2b (the
# same helper as the updater's end-to-end test), and broken variants.
corpus3=$(mktemp -d)
trap 'rm -rf "$corpus" "$corpus2" "$corpus3" "$corpus4"' EXIT
node --input-type=module -e "
import { writeFileSync } from 'node:fs';
import { nouvelleCle, signer } from '$racine/tests/e2e/minisign.mjs';
const k = nouvelleCle();
const donnees = Buffer.from('programme');
const sig = signer(donnees, k);
const graine = (nom, cle, s, d) => writeFileSync('$corpus3/' + nom, Buffer.concat([Buffer.from(cle), Buffer.from([0]), Buffer.from(s), Buffer.from([0]), d]));
graine('valide', k.cle, sig, donnees);
graine('autre-fichier', k.cle, sig, Buffer.from('autre'));
graine('cle-en-clair', Buffer.from(k.cle, 'base64').toString(), Buffer.from(sig, 'base64').toString(), donnees);
"
ASAN_OPTIONS=detect_leaks=0 "$dossier/moteur/fuzz/fuzz_minisign" "$corpus3" -max_total_time="$duree" -max_len=4096 \
  -timeout=10 -rss_limit_mb=2048 -print_final_stats=1

# Hosts of page addresses: names, numeric IPv4 forms, IPv6 with mapped and 6to4 forms.
corpus5=$(mktemp -d)
trap 'rm -rf "$corpus" "$corpus2" "$corpus3" "$corpus4" "$corpus5"' EXIT
for h in exemple.fr 2130706433 0x7f.1 0177.0.0.1 127.1 '[::ffff:127.0.0.1]' '[2002:c0a8:101::1]' '[2606:4700::1111]' '[fe80::1%25eth0]'; do
  printf '%s' "$h" > "$corpus5/$(printf '%s' "$h" | tr -c 'a-zA-Z0-9' '_')"
done
ASAN_OPTIONS=detect_leaks=0 "$dossier/moteur/fuzz/fuzz_adresses" "$corpus5" -max_total_time="$duree" -max_len=256 \
  -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
