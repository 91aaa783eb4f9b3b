The case's home reads as @CASE_HOME@ however a command comes to name it: as HOME holds it, as
the system resolves it, or as the shell keeps track of where it is.

  $ tarv setup alpha
  READY:alpha
  $ echo "$HOME"
  @CASE_HOME@
  $ pwd -P
  @CASE_HOME@
  $ realpath "$HOME"
  @CASE_HOME@
  $ cd ~ && pwd
  @CASE_HOME@
  $ readlink -f .
  @CASE_HOME@
  $ realpath "$FYR_HOME/tarvery/alpha"
  @CASE_HOME@/.fyr/tarvery/alpha

The tool reads as @TARV_BINARY@ as well, through whatever link TARV_BINARY names it.

  $ readlink -f "$TARV"
  @TARV_BINARY@
  $ tarv stop alpha
  STOPPED:alpha
