A perch goes through its whole life in one shell: set up, listed, sent to, stopped.

  $ tarv setup alpha
  READY:alpha
  $ tarv list
  alpha
  $ echo 'hello' | tarv deliver alpha me
  SENT:alpha
  $ cat "$FYR_HOME/tarvery/alpha/inbox"
  FROM:me
  hello

A message written as a here-document arrives as it was written, a tab included.

  $ tarv deliver alpha you <<'END'
  > two	columns
  > END
  SENT:alpha
  $ tail -n 1 "$FYR_HOME/tarvery/alpha/inbox"
  two\tcolumns (esc)
  $ printf '%s' "$(tarv list)"
  alpha (no-eol)

Its files lie in the case's own home, whatever that is on this run.

  $ find "$HOME" -name inbox
  @CASE_HOME@/.fyr/tarvery/alpha/inbox
  $ rm "$FYR_HOME/tarvery/alpha/ready"
  $ tarv list --all
  alpha (offline)
  $ tarv stop alpha
  STOPPED:alpha
  $ tarv list
  No online listeners. Pass --all to include offline.
