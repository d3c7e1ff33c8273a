; BRIMLOW.CTL - the settings of Brimlow for the RemoteAccess 2 sample board
;
; Brimlow reads this file from the BBS directory; -F names another one.
; A setting is a keyword, a blank and its value. Keywords may be written in
; any letter case. Everything from a ";" to the end of a line is a comment,
; and a line that starts with any other word is ignored, so a ";" in front
; of a keyword switches that setting off. When a keyword is given on more
; than one line, its last line wins. Keep every line shorter than 79
; characters: a longer one is read as two lines, and the run says so.
; Written with a UTF-8 editor, this file is read as UTF-8: TITLE and
; EXCLUDE take the letters of code page 437 (such as the umlauts) as the
; board's letters, and the run says so. A character that code page 437
; lacks becomes the nearest ASCII (" for a curly quote, - for a dash) or a
; "?", and the screen names it with its line and column. It also names,
; with its line number, a value that FORMAT, HIDDEN, NAMES or COLUMNS does
; not know, a misspelt keyword (EXCLDUE, say) and a number that does not
; begin with a digit (SECURITYLVL ten counts as 0); a line with a value or
; a keyword that is not known is ignored.
;
; This is the sample board's file with FORMAT RA2 and NAMES ALIAS switched
; on, for the RemoteAccess 2 twin of the board (1016-byte records, handles,
; a hidden user, and USERSPB.BBS with one "No Tops" user). Otherwise,
; as it comes, this file ranks every board as an empty control file does,
; with Brimlow's own defaults: it sets the title and the colours, and each
; line below that would leave users out of the ranking, move the bulletin
; or write a web page is switched off with a ";" in front of it. Take away
; the ";" of the lines you want, and change their values to your board's.
;
; ---- The bulletin -------------------------------------------------------
;
; PATH: the name of the bulletin files without their extension. Brimlow
; writes PATH.ASC (plain text) and PATH.ANS (ANSI colour). A DOS name with
; directories, such as TXT\BULLET3, may be given; "/" counts as "\", and
; one "\" at the end is dropped, so a directory name alone names files
; beside that directory, not in it. A name with a drive letter, such as
; C:\QBBS\TXT\BULLET3, needs BRIMLOW_DRIVE_C on Linux (see the README or
; "man brimlow"); without it that bulletin cannot be written.
; Without PATH: BULLET01 in the BBS directory. PATH alone: no name at all,
; so the files are called .ASC and .ANS. For the board's text directory
; TXT, switch on:
;PATH TXT\BULLET3
;
; TITLE: the line in the box at the top, centred, at most 70 characters
; (a longer title is cut). A ";" starts a comment here too: the title
; "Top; users" shows as "Top". Without TITLE, and TITLE alone: no title.
TITLE The Rusty Modem BBS  -  Top Users
;
; COLUMNS: the rankings of the three columns, left to right: three
; different words of CALLS (calls), DOWNLOADS and UPLOADS (kilobytes),
; POSTS (messages posted), FILESDOWN and FILESUP (files downloaded and
; uploaded). Without COLUMNS: CALLS DOWNLOADS UPLOADS. A line with another
; word, a word twice or other than three words is ignored. For the top
; posters first, switch on:
;COLUMNS POSTS CALLS DOWNLOADS
;
; ---- The colours of the ANSI bulletin -----------------------------------
;
; Colours are PC text colour numbers:
;    0 black       4 red          8 dark grey    12 light red
;    1 blue        5 magenta      9 light blue   13 light magenta
;    2 green       6 brown       10 light green  14 yellow
;    3 cyan        7 light grey  11 light cyan   15 white
; The background should be one of 0 to 7. A number from 16 up goes into
; the ANSI sequence as it stands, as an ANSI colour code (30 to 37 for the
; text, 40 to 47 for the background). A value that is not a number
; counts as 0.
;
; TITLE1: the title. Without TITLE1: 7. TITLE1 alone: 15.
TITLE1 14
; TITLE2: the three column headings. Without TITLE2: 7. TITLE2 alone: 15.
TITLE2 15
; USERS: the counts and names in the table. (The number of users shown is
; set with -U, not here.) Without USERS: 6. USERS alone: 14.
USERS 10
; FRAME: the box lines and the credit line. Without FRAME, and FRAME
; alone: 3.
FRAME 11
; BACKGROUND: behind all of it. Without BACKGROUND, and BACKGROUND alone: 0.
BACKGROUND 1
;
; ---- The Avatar bulletin ------------------------------------------------
;
; AVATAR: also write the table in Avatar/0, after the .ANS bulletin, for
; callers whose terminal is set to Avatar (RemoteAccess and ProBoard offer
; it): the same screen in fewer bytes. The value is its file name, taken
; as PATH's is; AVATAR alone: the PATH name with .AVT (BULLET01.AVT
; without PATH). A name that reaches USERS.BBS, this file, a bulletin or
; an index file (*.BLW) is refused with "Open error on ..." and writes
; nothing. Without AVATAR no Avatar bulletin is written. For TOPUSERS.AVT
; in the BBS directory, switch on:
;AVATAR TOPUSERS.AVT
;
; ---- The web page -------------------------------------------------------
;
; HTML: also write the table as a web page, after the two bulletins: one
; HTML file in UTF-8 with the same rows, the title and the colours above,
; that loads nothing else (no script, no font, no picture) and fits a
; phone's screen as well as a desktop's. The value is its file name, taken
; as PATH's is: "/" counts as "\", one "\" at the end is dropped, at most
; 79 characters, and a drive letter needs its BRIMLOW_DRIVE_ variable on
; Linux. There a name such as /var/www/html/top-users.html writes straight
; into a web server's directory, when the run may write there. HTML
; alone: the PATH name with .HTM (BULLET01.HTM without PATH), also when
; the PATH line comes after it. A name that reaches USERS.BBS, this file,
; a bulletin or an index file (*.BLW) is refused with "Open error on ..."
; and writes nothing. A page that cannot be written fails the night as a
; bulletin does. Without HTML no page is written. For TOPUSERS.HTM in the
; BBS directory, switch on:
;HTML TOPUSERS.HTM
;
; ---- Bulletins in your own art ------------------------------------------
;
; TEMPLATE: also write a bulletin from a file of your own art (plain text,
; ANSI or Avatar, up to 1 MiB), after the bulletins above. The line names
; the art, then the bulletin to write, each taken as PATH's name is (a
; name cannot hold a blank). The bulletin is the art byte for byte, each
; placeholder replaced by what it stands for:
;   @CALLS.1.NAME@ @CALLS.1.VALUE@   the first caller's name and calls
;   @POSTS.3.NAME:24@                the third poster's name in 24 columns
;   @DOWNLOADS.2.VALUE:6@            the second downloader's kilobytes,
;                                    "1234K", right-aligned in 6 columns
; with any word of COLUMNS and a place from 1 to 32000, and @TITLE@,
; @DATE@ (MM-DD-YY) and @TIME@ (HH:MM), the time of the run. Every
; ranking a template names is ranked too, after the three columns. The
; screen names every text that looks like a placeholder but is none. Up
; to 32 TEMPLATE lines, each a bulletin of its own. Art that cannot be
; read skips its bulletin and fails the night ("Open error on ..."). A
; bulletin may not be written over the art, USERS.BBS, this file, an
; index file or another bulletin. In Avatar art a byte 0x40 (an attribute
; of a red background) is an "@". TOP10.CTL of the QuickBBS sample board
; writes its top ten callers and posters from TOP10ANS.TPL and
; TOP10AVT.TPL. For your own ANSI art TOPTEN.TPL as TOPTEN.ANS, switch on:
;TEMPLATE TOPTEN.TPL TOPTEN.ANS
;
; ---- The user file ------------------------------------------------------
;
; FORMAT: the layout of the user file. QUICKBBS reads the 158-byte
; records of QuickBBS 2.x, RemoteAccess 1.x and SuperBBS; RA1 the same
; records, leaving out the users RemoteAccess 1.x marks hidden; RA2 the
; 1016-byte records of RemoteAccess 2.x, EleBBS and ProBoard 2.x, with their
; 32-bit counters; PROBOARD the same records, with ProBoard's USERSPB.BBS
; beside them, which must be there. Without FORMAT the user file's length
; tells 1016-byte records from 158-byte ones (USERSPB.BBS beside them means
; PROBOARD), and the screen says when it read 1016-byte ones. A FORMAT
; whose records do not fit the file while the other size does ends the
; run; another value is noted and ignored. With RA2 or PROBOARD, a
; USERSPB.BBS beside the user file must match it, or the run ends (remove
; one that another board left). For a RemoteAccess 2 board, switch on:
FORMAT RA2
;
; USERFILE: the user file's name, taken as PATH's is (a drive letter
; needs its BRIMLOW_DRIVE_ variable on Linux). Without USERFILE:
; USERS.BBS in the BBS directory. RemoteAccess keeps it in its message
; base directory; with RA2, ProBoard's USERSPB.BBS is looked for beside
; it. For a board whose message base is MSGBASE, switch on:
;USERFILE MSGBASE\USERS.BBS
;
; HIDDEN SHOW: with RA1, RA2 and PROBOARD, rank the users marked hidden
; from the user list too; without it they are left out like EXCLUDE's
; names. ProBoard users who asked for no top lists ("No Tops") stay out
; always. The screen says how many users each of these left out.
;HIDDEN SHOW
;
; NAMES ALIAS: with RA2 and PROBOARD, show each user's handle (alias)
; where the record has one, and the name where it has none; EXCLUDE then
; matches either.
NAMES ALIAS
;
; ---- Who is ranked ------------------------------------------------------
;
; Always left out: deleted users, and in each list the users whose count
; is 0. The SysOp, record 1 of USERS.BBS, is left out unless -S is given.
;
; SECURITYLVL: users with a lower security level are left out. From 0 to
; 32000; without SECURITYLVL, alone, or out of range: 5. To leave out the
; trial accounts of a board that gives new callers level 5, switch on:
;SECURITYLVL 10
;
; SECFLAGS: the flags a user must have, as four words of 8 characters, one
; for each flag set A, B, C and D. Positions 1 to 8 of a word stand for the
; flags 1 to 8 of its set; an X requires the flag, any other character
; (such as "-") leaves it free. A missing word, or one that is not 8
; characters long, requires nothing; so does SECFLAGS alone. Without
; SECFLAGS no flag is required. To rank only the callers who have flag A1
; (a board's mark of a verified caller, say), switch on:
;SECFLAGS X------- -------- -------- --------
;
; EXCLUDE: a user to leave out of all three rankings, such as a co-SysOp
; or a guest account; one line for each user, at most 100 names (the run
; says so when there are more, and ignores the further lines). The name
; is compared with the user's name in USERS.BBS without regard to blanks
; at either end and to the case of the letters A to Z and of the eight
; code page 437 letters that have both cases there (the umlauts of a, o
; and u, e acute, a ring, ae, c cedilla and n tilde); all other letters
; must match exactly. A ";" ends the name, as on every line. With -S, an
; EXCLUDE line that names the SysOp leaves the SysOp out all the same. The
; screen names each EXCLUDE name that no user has, and says how many
; users the names left out. To leave out the sample's co-SysOp, switch on:
;EXCLUDE The Gatekeeper
