# Sourced by the entry points (scripts/run, dev, test, package, web-deps and
# test.d/20-web): use_page_node puts the node and npm that scripts/lib/page-node
# chooses first on PATH, for this script and every step it starts. Returns
# non-zero when there is none.
use_page_node() {
  local bin
  bin=$("$(dirname "${BASH_SOURCE[0]}")/page-node") || return 1
  [[ $(command -v node) == "$bin/node" ]] || PATH=$bin:$PATH
}
