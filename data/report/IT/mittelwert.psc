; mittelwert.psc: Rapporto di Misura valori medi
SIZE 14 'B'
TEXT L 170 'Misura valori medi'
NL
SIZE 10
LINEH 170
NL
NL
TEXT L 35 'Cliente n.:'
M1.8 L 45
TEXT L 35 'Data:'
M1.2 L 55
NL
TEXT L 35 'Nome:'
M1.5 L 80
NL
TEXT L 35 'Via:'
M1.6 L 80
NL
TEXT L 35 'Località:'
M1.7 L 80
NL
TEXT L 35 'Strumento:'
M1.3 L 45
TEXT L 35 'Tecnico:'
M1.4 L 55
NL
TEXT L 35 'Misura n.:'
M1.11 L 45
NL
NL
SIZE 10 'B'
TEXT L 170 'Valori misurati'
NL
SIZE 10
RDF 70 30 25
NL
SIZE 10 'B'
TEXT L 70 'CO medio x 1,25:'
M2.13 MUL 1,25 0 R 30
TEXT L 25 ' mg/m³'
NL
SIZE 10
NL
TEXT L 35 'Compito:'
M1.9 L 135
NL
TEXT L 35 'Nota:'
M1.10 L 135
NL
NL
NL
XPOS 110
LINEH 60
NL
XPOS 110
TEXT C 60 'Firma'
NL
