What the tool refuses, with the status it refuses it with.

  $ tarv deliver nobody me </dev/null
  NO_PERCH:nobody
  [1]
  $ tarv frobnicate 2> refusal.txt
  [2]
  $ head -n 2 refusal.txt
  tarv: unknown command* (glob)
  Usage: tarv <command> [arguments]
  $ tarv setup 'bad id' 2>&1 | grep -c Commands:
  1
  $ tarv setup 'bad id' 2>/dev/null; echo "status $?"
  status [1-9][0-9]* (re)
