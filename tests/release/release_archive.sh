#!/usr/bin/env bash
# scripts/release.sh on this build folder: the customer's archive (its files,
# their hashes, the version's changelog entry, the same bytes when made
# again) and the maintainer's symbol archive; then the signed release with a
# certificate made for this run only: the signature verifies against its
# throwaway CA, the built DLL stays as built, and the signed DLL passes the
# plug-in check, runs the sample scenario and still fits its symbols.
#   release_archive.sh BUILD_DIR VERSION
set -u
build=$1 version=$2
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
name=Merokast-$version

failures=0
fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}
ok() { echo "ok   $*"; }
release() { BUILD_DIR=$build bash "$root/scripts/release.sh" --no-build "$@" >"$work/release.log" 2>&1; }

# ---- unsigned -----------------------------------------------------------------
built_before=$(sha256sum <"$build/bin/Merokast.dll")
release --out "$work/first" || { cat "$work/release.log"; fail "release.sh (unsigned) failed"; exit 1; }
release --out "$work/again" || { cat "$work/release.log"; fail "release.sh (again) failed"; exit 1; }
if cmp -s "$work/first/$name.zip" "$work/again/$name.zip"; then ok "made twice, the same bytes"; else fail "the archive differs when made again"; fi

unzip -q "$work/first/$name.zip" -d "$work/unsigned"
listed=$(cd "$work/unsigned" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
expected="$name/CHANGELOG.md
$name/Merokast.dll
$name/merokast-check.exe
$name/SHA256SUMS
$name/docs/checker.md
$name/docs/installation.en.md
$name/docs/installation.pl.md"
# The pictures the guides show come along, and no others.
for picture in "$root"/docs/*.png "$root"/docs/*.jpg "$root"/docs/*.gif "$root"/docs/*.svg; do
  [ -f "$picture" ] && grep -qF "$(basename "$picture")" "$root"/docs/installation.*.md &&
    expected+=$'\n'"$name/docs/$(basename "$picture")"
done
expected=$(LC_ALL=C sort <<<"$expected")
if [ "$listed" = "$expected" ]; then ok "the customer's archive holds the DLL, the checker, the guides, their pictures, the entry, the sums"
else fail "the customer's archive holds (- expected, + found):"; diff <(echo "$expected") <(echo "$listed") | tail -n +3; fi

if (cd "$work/unsigned/$name" && sha256sum --quiet -c SHA256SUMS); then ok "SHA256SUMS fits every file"; else fail "SHA256SUMS does not fit"; fi
if cmp -s "$work/unsigned/$name/Merokast.dll" "$build/bin/Merokast.dll"; then ok "unsigned, the DLL is the built one"
else fail "the unsigned archive's DLL is not the built one"; fi
entry=$(cat "$work/unsigned/$name/CHANGELOG.md")
if [[ $(head -n 1 <<<"$entry") == "## $version - "* ]] && [ "$(grep -c '^## ' <<<"$entry")" = 1 ]; then
  ok "CHANGELOG.md carries this version's entry only"
else fail "CHANGELOG.md in the archive:"; echo "$entry"; fi

unzip -q "$work/first/$name-symbols.zip" -d "$work/symbols"
for file in Merokast.dll.debug Merokast.pdb; do
  if cmp -s "$work/symbols/$name-symbols/$file" "$build/bin/$file"; then ok "the symbol archive holds $file"
  else fail "the symbol archive lacks $file or holds another"; fi
done

# ---- signed with a throwaway certificate ----------------------------------------
pki=$work/pki
mkdir "$pki"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Merokast throwaway test CA" \
  -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign \
  -keyout "$pki/ca.key" -out "$pki/ca.pem" 2>/dev/null
printf 'throwaway passphrase\n' >"$pki/pass"
openssl req -newkey rsa:2048 -subj "/CN=Merokast throwaway signer" -passout "file:$pki/pass" \
  -keyout "$pki/signer.key" -out "$pki/signer.csr" 2>/dev/null
printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' >"$pki/ext"
openssl x509 -req -in "$pki/signer.csr" -CA "$pki/ca.pem" -CAkey "$pki/ca.key" -CAcreateserial -days 2 \
  -extfile "$pki/ext" -out "$pki/signer.pem" 2>/dev/null || { fail "no throwaway certificate"; exit 1; }

if release --out "$work/signed" --cert "$pki/signer.pem" --key "$pki/signer.key" --key-pass-file "$pki/pass"; then
  ok "release.sh signed with the certificate"
else cat "$work/release.log"; fail "release.sh (signed) failed"; exit 1; fi
unzip -q "$work/signed/$name.zip" -d "$work/signed/out"
signed=$work/signed/out/$name/Merokast.dll
if osslsigncode verify -CAfile "$pki/ca.pem" -in "$signed" >"$work/verify.log" 2>&1; then ok "osslsigncode verify: the signature holds"
else fail "osslsigncode verify:"; cat "$work/verify.log"; fi
if grep -q 'Message digest algorithm *: SHA256' "$work/verify.log"; then ok "signed with SHA-256"
else fail "not signed with SHA-256:"; grep -i digest "$work/verify.log"; fi
if [ "$(sha256sum <"$build/bin/Merokast.dll")" = "$built_before" ] && ! cmp -s "$signed" "$build/bin/Merokast.dll"; then
  ok "the built DLL stays as built, the signed one is another file"
else fail "signing changed the built DLL, or signed nothing"; fi
if (cd "$work/signed/out/$name" && sha256sum --quiet -c SHA256SUMS); then ok "SHA256SUMS fits the signed DLL"
else fail "SHA256SUMS does not fit the signed archive"; fi

host() { bash "$root/standin/program/tarvokhost.sh" --build-dir "$build" "$@" >"$work/host.log" 2>&1; }
if host --check "$signed" && grep -q 'Verdict: fits the host' "$work/host.log"; then ok "the signed DLL passes the plug-in check"
else fail "the plug-in check of the signed DLL:"; cat "$work/host.log"; fi
if host --plugin "$signed" --scenario "$root/standin/program/scenarios/sample.txt" &&
   grep -q '30001 returned 0: the plug-in runs' "$work/host.log" && grep -q 'command 0x4300 returned 0' "$work/host.log"; then
  ok "the signed DLL loads and runs the sample scenario"
else fail "the sample scenario with the signed DLL:"; tail -n 20 "$work/host.log"; fi
if BUILD_DIR=$build bash "$root/scripts/symbolize.sh" --symbols "$work/signed/$name-symbols.zip" --dll "$signed" \
     Merokast.dll+0x1000 >"$work/symbolize.log" 2>&1; then ok "the symbol archive fits the signed DLL"
else fail "symbolize.sh with the signed release:"; cat "$work/symbolize.log"; fi

# ---- mistakes: nothing made ------------------------------------------------------
if release --out "$work/half" --cert "$pki/signer.pem" || [ -e "$work/half" ]; then
  fail "a certificate without its key was taken"
else ok "a certificate without its key: refused, nothing made"; fi
printf 'wrong\n' >"$pki/wrong"
if release --out "$work/badpass" --cert "$pki/signer.pem" --key "$pki/signer.key" --key-pass-file "$pki/wrong" ||
   [ -e "$work/badpass" ]; then
  fail "a wrong passphrase gave an archive"
else ok "a wrong passphrase: signing fails, nothing made"; fi
exit $((failures > 0))
