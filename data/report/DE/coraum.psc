; coraum.psc: Bericht einer CO-Raumluftmessung
SIZE 14 'B'
TEXT L 170 'CO-Raumluftmessung'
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
RDF 70 30 25
NL
SIZE 10 'B'
TEXT L 70 'Beurteilung:'
M2.4 R 60
NL
SIZE 10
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
