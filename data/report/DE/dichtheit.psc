; dichtheit.psc: Bericht einer Dichtheitsprüfung
SIZE 14 'B'
TEXT L 170 'Dichtheitsprüfung'
NL
SIZE 10
LINEH 170
NL
NL
TEXT L 35 'Kunden-Nr.:'
M1.8 L 45
TEXT L 35 'Datum:'
M1.2 L 55
NL
TEXT L 35 'Name:'
M1.5 L 80
NL
TEXT L 35 'Straße:'
M1.6 L 80
NL
TEXT L 35 'Ort:'
M1.7 L 80
NL
TEXT L 35 'Gerät:'
M1.3 L 45
TEXT L 35 'Prüfer:'
M1.4 L 55
NL
TEXT L 35 'Messung Nr.:'
M1.11 L 45
NL
NL
SIZE 10 'B'
TEXT L 170 'Messwerte'
NL
SIZE 10
B2.1 L 70
M2.1 R 30
TEXT L 3 ' '
E2.1 L 25
NL
B2.2 L 70
M2.2 R 30
TEXT L 3 ' '
E2.2 L 25
NL
B2.3 L 70
M2.3 R 30
TEXT L 3 ' '
E2.3 L 25
NL
B2.4 L 70
M2.4 R 30
TEXT L 3 ' '
E2.4 L 25
NL
B2.23 L 70
M2.23 R 30
TEXT L 3 ' '
E2.23 L 25
NL
NL
SIZE 10 'B'
TEXT L 170 'Verlauf'
NL
SIZE 10
TDIAG 25 100
YPOS 172
NL
TEXT L 35 'Aufgabe:'
M1.9 L 135
NL
TEXT L 35 'Bemerkung:'
M1.10 L 135
NL
NL
NL
XPOS 110
LINEH 60
NL
XPOS 110
TEXT C 60 'Unterschrift'
NL
