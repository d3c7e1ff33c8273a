# Turns CHANGELOG.md into a Debian changelog, one entry per release.
#
#   awk -v package=brimlow -v revision=1 -v maintainer='Name <address>' \
#       [-v release=VERSION] -f changelog.awk CHANGELOG.md
#
# CHANGELOG.md holds, after a preamble that is skipped, one section per
# release, newest first:
#
#   ## 3.1 (2026-12-22)        the version and the release date
#   A paragraph.               a change of its own
#   ### A heading              a change whose details are the items below
#   - An item,                 a change, or one detail of the heading above
#     continued.
#
# Paragraphs and items become "  * " changes ("    - " below a heading),
# their further lines indented to match; back quotes and bold marks are
# dropped. Each entry ends with the maintainer and the line
# "DATE yyyy-mm-dd" in place of the date, which the caller fills in, since
# awk has no portable way to format a date.
#
# Exits with status 1, naming the line, on a section heading without a
# version and date, on a section without a change and on a line longer
# than the 80 characters a Debian changelog allows. With a release
# version, also when the newest section is not that version's, and when
# the preamble holds an "Unreleased" section, whose changes no release
# would list.

function fail(message) {
  printf "CHANGELOG.md:%d: %s\n", NR, message > "/dev/stderr"
  failed = 1
  exit 1
}

function emit(text) {
  if (length(text) > 80)
    fail("longer than 80 characters in the Debian changelog: " text)
  print text
  changes++
}

function close_entry() {
  if (!open) return
  if (changes == 0) fail("release " version " lists no change")
  print ""
  print " -- " maintainer "  DATE " date
  open = 0
}

function plain(text) {
  gsub(/`/, "", text)
  gsub(/\*\*/, "", text)
  return text
}

!entries && tolower($0) ~ /^(#+[ \t]*)?\[?unreleased\]?[ \t]*$/ {
  if (release != "")
    fail("changes under \"Unreleased\" are in no release: make them the section \"## " release " (YYYY-MM-DD)\"")
}

/^## / {
  close_entry()
  if ($0 !~ /^## [0-9][0-9A-Za-z.+~]* \([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]\)$/)
    fail("a release heading is \"## VERSION (YYYY-MM-DD)\"")
  version = $2
  date = substr($3, 2, 10)
  if (!entries && release != "" && version != release)
    fail("the newest section is " version ", not the release's: add \"## " release " (YYYY-MM-DD)\" above it")
  if (entries++) print ""
  print package " (" version "-" revision ") unstable; urgency=medium"
  print ""
  open = 1
  changes = 0
  below_heading = 0
  new_paragraph = 1
  next
}

!open { next }

/^### / {
  emit("  * " plain(substr($0, 5)) ":")
  below_heading = 1
  new_paragraph = 1
  next
}

/^[ \t]*$/ {
  new_paragraph = 1
  next
}

/^- / {
  if (below_heading) {
    emit("    - " plain(substr($0, 3)))
    indent = "      "
  } else {
    emit("  * " plain(substr($0, 3)))
    indent = "    "
  }
  new_paragraph = 0
  next
}

{
  text = plain($0)
  sub(/^[ \t]+/, "", text)
  if (new_paragraph) {
    if (below_heading) {
      emit("    - " text)
      indent = "      "
    } else {
      emit("  * " text)
      indent = "    "
    }
    new_paragraph = 0
  } else {
    emit(indent text)
  }
}

END {
  if (failed) exit 1
  close_entry()
  if (failed) exit 1
  if (!entries) {
    if (release != "")
      print "CHANGELOG.md: no section \"## " release " (YYYY-MM-DD)\" for the release" > "/dev/stderr"
    else
      print "CHANGELOG.md: no release section" > "/dev/stderr"
    exit 1
  }
}
