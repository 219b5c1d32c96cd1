#!/usr/bin/env bash
# The soak's judge (scripts/soak-judge) on a till's captured log, against several answers of
# the base: it must fail the run on an untrue message, an unclassified one and a slow step, name
# each, decide by the base rather than by the words, and pass a log whose messages are true.
#
# fixture/till001.txt is a soak script of three rounds; fixture/till001.log the host's log of
# that run, with these messages and waits in it (each line as the host writes it):
#   round 1 order, at click spbVender: "A conexão ... caiu durante a operação ... A venda
#     continua na tela" after the order was written, the counter empty (setPromoCombAux);
#   round 2 sale, at click spbReceb: "A venda foi gravada ... o caixa está livre";
#   round 2 order, at click spbMenuMesa: "A mesa 0002 está em uso por outro caixa";
#   round 2 order, at click spbVender: "O pedido foi gravado ... não respondeu depois dele";
#   round 3 sale, at key Enter: "Atenção! Não foi possível estabelecer uma conexão ...", which
#     the claims' table does not know; and the step after it waited 24,3 s for the screen.
# The disruptions are placed before round 1's order, before round 2 and before round 3.
set -uo pipefail
source_dir=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
fixture="$source_dir/tests/soak/fixture"
judge="$source_dir/scripts/soak-judge"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# Where the disruptions fell in a log: how long it was when its steps there began.
disruptions_in() {
  local log=$1
  offset_of() { grep -b -m1 -F "$1" "$log" | cut -d: -f1; }
  echo "1 terminate 001 $(offset_of 'roteiro, linha 15: answer keypad 1')"
  echo "2 restart 001 $(offset_of 'roteiro, linha 30: sync')"
  echo "3 terminate 001 $(offset_of 'roteiro, linha 57: sync')"
}

# The base as the run left it: desk 001 saved its three sales, wrote its orders of rounds 1 and
# 3 (not round 2's); desk 002 saved and wrote rounds 1 and 2.
captured="sale 001 1
sale 001 2
sale 001 3
order 001 1
order 001 3
sale 002 1
sale 002 2
order 002 1
order 002 2"

# judge NAME BASE [LOG]: runs the judge on the fixture; its output and exit code are kept.
judge() {
  local name=$1 base=$2 log=${3:-$fixture/till001.log}
  printf '%s\n' "$base" >"$work/$name.base"
  disruptions_in "$log" >"$work/$name.disruptions"
  "$judge" --base "$work/$name.base" --disruptions "$work/$name.disruptions" "001:$fixture/till001.txt:$log" \
    >"$work/$name.out" 2>&1
  echo $? >"$work/$name.code"
}
expect_summary() {
  local name=$1 summary=$2 code=$3
  local got
  got=$(grep '^soak-judge: messages' "$work/$name.out")
  if [ "$got" != "soak-judge: $summary" ] || [ "$(cat "$work/$name.code")" != "$code" ]; then
    echo "FAILED $name: expected \"soak-judge: $summary\" and exit $code, got \"$got\" and exit $(cat "$work/$name.code"):"
    sed 's/^/    /' "$work/$name.out"
    failures=$((failures + 1))
  fi
}
expect_line() {
  local name=$1 text=$2
  if ! grep -qF -- "$text" "$work/$name.out"; then
    echo "FAILED $name: no line with \"$text\":"
    sed 's/^/    /' "$work/$name.out"
    failures=$((failures + 1))
  fi
}
expect_no_line() {
  local name=$1 text=$2
  if grep -qF -- "$text" "$work/$name.out"; then
    echo "FAILED $name: a line with \"$text\":"
    sed 's/^/    /' "$work/$name.out"
    failures=$((failures + 1))
  fi
}

# As captured: the order said to stay on screen, and the order said written, are untrue; the
# blame is true (desk 002 had round 2's order); the unknown text and the slow step are named.
judge captured "$captured"
expect_summary captured "messages 5 untrue 2 unclassified 1 slow 1 crowded 1" 1
expect_line captured "001 line 25 (click spbVender), round 1 order, written in the base, screen after: lblMensagemCaixa \"CAIXA LIVRE\""
expect_line captured "says: stays -> UNTRUE: it says the order stays on screen, and the base holds it"
expect_line captured "says: saved -> UNTRUE: it says the order was written, and the base does not hold it"
expect_line captured "says: saved cleared -> true"
expect_line captured "says: blame -> true"
expect_line captured "\"Atenção! Não foi possível estabelecer uma conexão com o servidor. Tente novamente.\""
expect_line captured "says: ? -> UNCLASSIFIED"
expect_line captured "001 line 60 (expect lblVrTotal 22,90), round 3 sale: 24310 ms, after disruption 3 (terminate)"
expect_line captured "disruption 2 (restart):"
# The message of two lines is read whole: its detail's second line is no message of its own.
expect_line captured "Contexto: 0001-003 [DBNETLIB] A conexão"

# The same words judged against another base: with round 2's order written, "O pedido foi
# gravado" is true.
judge order_written "$captured
order 001 2"
expect_summary order_written "messages 5 untrue 1 unclassified 1 slow 1 crowded 1" 1
expect_no_line order_written "it says the order was written, and the base does not hold it"

# A till alone: nobody else had table 2, so the blame is untrue.
judge alone "$(grep ' 001 ' <<<"$captured")"
expect_summary alone "messages 5 untrue 3 unclassified 1 slow 1 crowded 1" 1
expect_line alone "it blames another till, and no other till had round 2's order in the base"

# Only the true message of round 2's sale left: the judge passes.
grep -v -e 'PromoCombAux' -e 'outro caixa' -e 'O pedido foi gravado' -e 'Atenção!' -e 'esperou' \
  "$fixture/till001.log" >"$work/true-only.log"
judge true_only "$captured" "$work/true-only.log"
expect_summary true_only "messages 1 untrue 0 unclassified 0 slow 0 crowded 0" 0

# The counter left empty after a failed key press: "A venda continua na tela" is untrue, though
# the base holds no sale of that round, for the screen showed none right after.
sed -e 's|^\(vendacons-host: roteiro, linha 59: key Return\)$|\1\nvendacons-host: mensagem [3]: O servidor de banco de dados não responde agora. A venda continua na tela: tente de novo em instantes. -> ok|' \
    -e 's|^vendacons-host: roteiro: lblVrTotal = "22,90" (ok)$|vendacons-host: roteiro FALHOU na linha 60 (expect lblVrTotal "22,90"): lblVrTotal mostra "0,00", esperado "22,90"|' \
  "$work/true-only.log" >"$work/empty-counter.log"
judge empty_counter "$(grep -v 'sale 001 3' <<<"$captured")" "$work/empty-counter.log"
expect_summary empty_counter "messages 2 untrue 1 unclassified 0 slow 0 crowded 0" 1
expect_line empty_counter "001 line 59 (key Enter), round 3 sale, not saved in the base, screen after: lblVrTotal \"0,00\""
expect_line empty_counter "it says the sale stays on screen, and the screen showed lblVrTotal \"0,00\" after it"

# A step whose screen never got ready counts as slow.
sed 's|^vendacons-host: roteiro, linha 66: .*|vendacons-host: roteiro FALHOU na linha 66 (expect lblVrTotal "0,00"): a tela não ficou pronta em 120 s|' \
  "$work/true-only.log" >"$work/never-ready.log"
judge never_ready "$captured" "$work/never-ready.log"
expect_summary never_ready "messages 1 untrue 0 unclassified 0 slow 1 crowded 0" 1
expect_line never_ready "001 line 66 (expect lblVrTotal 0,00), round 3 sale: never ready"

[ "$failures" -eq 0 ] && echo "soak judge: every case as expected"
[ "$failures" -eq 0 ]
