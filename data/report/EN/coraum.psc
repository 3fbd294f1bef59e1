; coraum.psc: Report of a Ambient CO measurement
SIZE 14 'B'
TEXT L 170 'Ambient CO measurement'
NL
SIZE 10
LINEH 170
NL
NL
TEXT L 35 'Customer no.:'
M1.8 L 45
TEXT L 35 'Date:'
M1.2 L 55
NL
TEXT L 35 'Name:'
M1.5 L 80
NL
TEXT L 35 'Street:'
M1.6 L 80
NL
TEXT L 35 'Town:'
M1.7 L 80
NL
TEXT L 35 'Instrument:'
M1.3 L 45
TEXT L 35 'Tester:'
M1.4 L 55
NL
TEXT L 35 'Measurement no.:'
M1.11 L 45
NL
NL
SIZE 10 'B'
TEXT L 170 'Measured values'
NL
SIZE 10
RDF 70 30 25
NL
SIZE 10 'B'
TEXT L 70 'Assessment:'
M2.4 R 60
NL
SIZE 10
NL
TEXT L 35 'Task:'
M1.9 L 135
NL
TEXT L 35 'Remark:'
M1.10 L 135
NL
NL
NL
XPOS 110
LINEH 60
NL
XPOS 110
TEXT C 60 'Signature'
NL
