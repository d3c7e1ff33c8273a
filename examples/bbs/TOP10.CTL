; TOP10.CTL - the sample board's top ten callers and posters in its own art
;
; Run in the sample board's directory: brimlow -F TOP10.CTL. Besides the
; two bulletins BULLET01.ASC and BULLET01.ANS it writes TOP10.ANS from the
; ANSI art TOP10ANS.TPL and TOP10.AVT from the Avatar art TOP10AVT.TPL,
; each with the names and figures of this run; BRIMLOW.CTL describes
; TEMPLATE and every other keyword.
TITLE The Rusty Modem BBS
TEMPLATE TOP10ANS.TPL TOP10.ANS
TEMPLATE TOP10AVT.TPL TOP10.AVT
